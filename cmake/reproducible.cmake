# The same sources give the same bytes, whatever folder they are built in and
# whenever: no link time in the PE headers (TimeDateStamp 0), the checkout, the
# build folder and the dependencies' folder replaced in the binaries' strings
# and debug information by fixed names, and archives without dates or owners.
#
# In the debug information the sources are "./app/main.cpp" and so on, compiled
# in ".": a debugger started in the checkout's top folder finds them.
add_link_options(-Wl,--no-insert-timestamp)
# Where several maps match, the compiler takes the one given last: the build
# folder may lie inside the checkout, so its map comes after the checkout's.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${VT_DEPS_DIR}=deps
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
foreach(language C CXX)
    set(CMAKE_${language}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${language}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${language}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()
