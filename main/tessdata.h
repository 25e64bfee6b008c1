// Where the engine's language data lives, fixed when the tool is built.
#ifndef BRINDLOW_MAIN_TESSDATA_H_
#define BRINDLOW_MAIN_TESSDATA_H_

const char* tessdataDir();

#endif  // BRINDLOW_MAIN_TESSDATA_H_
