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

# A resource script that carries ARCHIVE as the payload resource, under the type,
# name and language of payload/payload_resource.h; the pieces of TEXT follow it.
#   vt_payload_resource(FILE ARCHIVE TEXT...)
function(vt_payload_resource file archive)
    vt_generated_source(${file} "#define VT_PAYLOAD_FILE \"${archive}\"\n"
                        "#include \"resources/payload.rc\"\n" ${ARGN})
    set_source_files_properties(${file} PROPERTIES OBJECT_DEPENDS ${archive})
endfunction()
