# Sources written at configure time (resource scripts naming built files). `make`
# configures before every build, so a file is written only when its text changes:
# otherwise its new time would rebuild it, and everything made from it, each time.
#   vt_generated_source(FILE TEXT...)   the pieces of TEXT are joined as they stand
function(vt_generated_source file)
    string(CONCAT text ${ARGN})
    if(EXISTS "${file}")
        file(READ "${file}" current)
        if(current STREQUAL text)
            return()
        endif()
    endif()
    file(WRITE "${file}" "${text}")
endfunction()
