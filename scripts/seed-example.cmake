# Brings the example configuration into the build tree without touching what
# the user changed there. A file is copied when it is missing, or when it is
# still the one the last seeding copied; a file the user edited stays, and is
# named. The last seeding's copies are kept in TARGET/.example-seed, so that
# an updated example still reaches the files nobody edited.
# Usage: cmake -DSOURCE=<example dir> -DTARGET=<build dir> -P seed-example.cmake
set(seeded_dir "${TARGET}/.example-seed")
file(GLOB names RELATIVE "${SOURCE}" LIST_DIRECTORIES false "${SOURCE}/*")
foreach(name IN LISTS names)
    set(source "${SOURCE}/${name}")
    set(target "${TARGET}/${name}")
    set(seeded "${seeded_dir}/${name}")
    set(copy FALSE)
    if(NOT EXISTS "${target}")
        set(copy TRUE)
    else()
        file(SHA256 "${target}" target_hash)
        file(SHA256 "${source}" source_hash)
        set(seeded_hash "")
        if(EXISTS "${seeded}")
            file(SHA256 "${seeded}" seeded_hash)
        endif()
        if(target_hash STREQUAL seeded_hash OR target_hash STREQUAL source_hash)
            set(copy TRUE)
        elseif(NOT source_hash STREQUAL seeded_hash)
            message(STATUS "Keeping your edited ${target}; the example's own is ${source}")
        endif()
    endif()
    if(copy)
        # By content: file(COPY) would skip a file whose time stamp matches.
        configure_file("${source}" "${target}" COPYONLY)
        configure_file("${source}" "${seeded}" COPYONLY)
    endif()
endforeach()
