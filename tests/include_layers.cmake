# Lower layers never include upper ones. Run as: cmake -DSRC=<src dir> -P include_layers.cmake
# Each rule: a folder (relative to src) and the include prefixes its files must not use;
# a folder ending in "/." takes only its own files, not those of its subfolders.
set(rules
  "kv8m_codeplug|kv8m_uart/ kv8m_transfer/ sim/ gui/ app/ cli/"
  "kv8m_uart|kv8m_transfer/ sim/ gui/ app/ cli/"
  "kv8m_transfer|sim/ gui/ app/ cli/"
  "kv8m_net|kv8m_uart/ kv8m_transfer/ sim/ gui/ app/ cli/"
  "sim|kv8m_transfer/ gui/ app/ cli/"
  "cli|gui/ app/ sim/"
  "gui/dialogs|gui/tabs/ gui/main_window.h app/"
  "gui/tabs|gui/main_window.h app/"
  "gui|app/ cli/ sim/"
  # The editor's shared services (the document, the prompts, the Problems panel...)
  # serve tabs and dialogs and never depend on one; only the window assembles them.
  "gui/.|gui/tabs/ gui/dialogs/")
# The files the shared-services rule leaves out: the window assembles the tabs.
set(allowed "gui/main_window.h" "gui/main_window.cpp")
set(failures "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 banned)
  string(REPLACE " " ";" banned "${banned}")
  if(folder MATCHES "/\\.$")
    string(REGEX REPLACE "/\\.$" "" folder "${folder}")
    file(GLOB files "${SRC}/${folder}/*.h" "${SRC}/${folder}/*.cpp")
  else()
    file(GLOB_RECURSE files "${SRC}/${folder}/*.h" "${SRC}/${folder}/*.cpp")
  endif()
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel_f "${SRC}" "${f}")
    list(FIND allowed "${rel_f}" exempt)
    if(exempt GREATER -1 AND rule MATCHES "^gui/\\.")
      continue()
    endif()
    file(STRINGS "${f}" lines REGEX "^#include \"")
    foreach(line IN LISTS lines)
      foreach(b IN LISTS banned)
        string(FIND "${line}" "#include \"${b}" at)
        if(at EQUAL 0)
          file(RELATIVE_PATH rel "${SRC}" "${f}")
          string(APPEND failures "${rel}: ${line} (${folder} must not include ${b})\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes against the layers:\n${failures}")
endif()
