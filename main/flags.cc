/*
 * A linear search by whole-string equality; an empty list gives false.
 */
#include "main/flags.h"

#include <algorithm>

bool hasArgument(const std::vector<std::string>& args, const std::string& flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}
