# Copies the shipped files into the program folder (cmake -P script).
# SRC: resources folder, DEST: program folder.
# Templates and skin files are always refreshed; the settings and user files
# directly in data/ are the console's own once it has run, so they are only
# put in place when absent.
foreach(dir data skin style)
  if(NOT EXISTS ${SRC}/${dir})
    file(MAKE_DIRECTORY ${DEST}/${dir})
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE ${SRC}/${dir} ${SRC}/${dir}/*)
  foreach(rel ${files})
    set(target ${DEST}/${dir}/${rel})
    if(dir STREQUAL "data" AND NOT rel MATCHES "/" AND EXISTS ${target})
      continue()
    endif()
    get_filename_component(target_dir ${target} DIRECTORY)
    file(MAKE_DIRECTORY ${target_dir})
    file(COPY_FILE ${SRC}/${dir}/${rel} ${target} ONLY_IF_DIFFERENT)
  endforeach()
endforeach()
# The user store and the client settings hold password transforms (reversible
# by whoever has the file): owner-only from the start.
foreach(private data/UserConfig.dat data/ClientConfig.dat)
  if(EXISTS ${DEST}/${private})
    file(CHMOD ${DEST}/${private} PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
endforeach()
