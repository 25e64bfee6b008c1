# Fish completion for brindlow-ocr: the folder or an image, then the flags
# not given yet (--help and --version only first); --files-from= and
# --output= complete file names, --ext= the suffixes the tool reads (a list
# separated by commas), and --jobs=, --shard= and --time-limit= (numbers)
# nothing.

# True while the flag (its long name, then its short letter if any) is not
# on the command line yet, as --name, --name=VALUE, -L or -LVALUE.
function __brindlow_ocr_not_given
    for word in (commandline -opc)[2..-1]
        if test "$word" = "--$argv[1]"; or string match -q -- "--$argv[1]=*" "$word"
            return 1
        end
        if set -q argv[2]; and string match -q -- "-$argv[2]*" "$word"
            return 1
        end
    end
    return 0
end

# True while the command line holds the command name alone.
function __brindlow_ocr_first
    test (count (commandline -opc)) -eq 1
end

complete -c brindlow-ocr -n __brindlow_ocr_first -s h -l help -d 'Print the short help'
complete -c brindlow-ocr -n __brindlow_ocr_first -s V -l version -d 'Print the versions, the language data and the models'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given digits' -l digits -d 'English only, no dictionaries: numbers, scores, codes'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given lines' -l lines -d 'Keep the line structure'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given boxes' -l boxes -d 'Add each line with its text, conf and box'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given why' -l why -d 'A record of an image not read says why'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given recursive r' -s r -l recursive -d 'The folders below the folder too'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given jobs j' -s j -l jobs -f -d 'N workers in parallel (alone: one per CPU)'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given ext' -l ext -x -d "The suffixes a folder's images end in" \
    -a '(__fish_complete_list , "string split \" \" -- \"png jpg jpeg tif tiff bmp gif webp pnm pbm pgm ppm jp2\"")'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given files-from' -l files-from -r -F -d 'Read the paths listed in LIST (- for standard input)'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given null 0' -s 0 -l null -d 'The list is NUL-separated'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given shard' -l shard -x -d 'Only the K-th (from 0) of N runs of the inputs'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given output' -l output -r -F -d 'Write the records to FILE'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given resume' -l resume -d 'Go on with FILE where an earlier run stopped'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given time-limit' -l time-limit -x -d 'The longest time one image may take (0: no limit)'
complete -c brindlow-ocr -n '__brindlow_ocr_not_given progress' -l progress -d 'A progress line on standard error, on a terminal'
