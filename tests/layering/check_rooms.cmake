# The rooms of the two programs (the README's rows pellora/src/… and
# tessaro/src/…): which rooms each room's files may include, in its
# sources (<program>/src/<room>/) and its headers
# (<program>/include/<program>/<room>/). A room always uses itself.
#
# Each row: program|room|the rooms it uses|the rooms its files may use where
# a comment over the include says why.
set(XP_PROGRAM_ROOMS
    "pellora|common||"
    "pellora|workspace|common|"
    "pellora|browser|workspace common|"
    "pellora|preview|browser workspace common|"
    "pellora|print|preview browser workspace common|"
    "pellora|app|print preview browser workspace common|batch"
    "pellora|batch|app print preview browser workspace common|"
    "tessaro|controls||"
    "tessaro|palettes|controls|"
    "tessaro|dialogs|palettes controls|"
    "tessaro|document|dialogs palettes controls|app"
    "tessaro|browser|document controls|"
    "tessaro|app|browser document dialogs palettes controls|")

# OUT receives one line for every include in the programs under ROOT that
# reaches a room its own room may not use (or that lies in a folder without
# a row); empty when every room keeps to its row.
function(xp_check_program_rooms ROOT OUT)
  set(programs "")
  foreach(row ${XP_PROGRAM_ROOMS})
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 program)
    list(GET fields 1 room)
    list(GET fields 2 uses)
    list(GET fields 3 withComment)
    string(REPLACE " " ";" uses "${uses}")
    string(REPLACE " " ";" withComment "${withComment}")
    set(uses_${program}_${room} ${room} ${uses})
    set(commented_${program}_${room} ${withComment})
    set(known_${program}_${room} TRUE)
    list(APPEND programs ${program})
  endforeach()
  list(REMOVE_DUPLICATES programs)

  set(found "")
  foreach(program ${programs})
    foreach(top "${ROOT}/${program}/src" "${ROOT}/${program}/include/${program}")
      if(NOT IS_DIRECTORY "${top}")
        continue()
      endif()
      file(GLOB_RECURSE files RELATIVE "${top}" "${top}/*.h" "${top}/*.hpp" "${top}/*.cpp" "${top}/*.cc")
      foreach(file ${files})
        file(RELATIVE_PATH shown "${ROOT}" "${top}/${file}")
        if(NOT file MATCHES "^([^/]+)/")
          list(APPEND found "${shown}: lies in no room")
          continue()
        endif()
        set(room ${CMAKE_MATCH_1})
        if(NOT known_${program}_${room})
          list(APPEND found "${shown}: '${room}' is no room of ${program} (no row in the rooms' table)")
          continue()
        endif()
        file(READ "${top}/${file}" text)
        # Semicolons would split the matches into list items.
        string(REPLACE ";" "," text "${text}")
        # Each include of one of the program's rooms, with the comment line
        # right over it when there is one.
        string(REGEX MATCHALL
               "(//[^\n]*\n)?[ \t]*#[ \t]*include[ \t]*[\"<]${program}/[A-Za-z0-9_]+/[^\">\n]*[\">]"
               includes "${text}")
        foreach(include ${includes})
          string(REGEX MATCH "[\"<]${program}/([A-Za-z0-9_]+)/" ignored "${include}")
          set(used ${CMAKE_MATCH_1})
          string(REGEX MATCH "[\"<]${program}/[^\">\n]*" header "${include}")
          string(SUBSTRING "${header}" 1 -1 header)
          if(used IN_LIST uses_${program}_${room})
            continue()
          endif()
          if(used IN_LIST commented_${program}_${room} AND include MATCHES "^//")
            continue()
          endif()
          if(used IN_LIST commented_${program}_${room})
            list(APPEND found "${shown}: room '${room}' uses '${used}' (${header}) without a comment over the include saying why")
          else()
            list(APPEND found "${shown}: room '${room}' may not use '${used}' (${header})")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  set(${OUT} "${found}" PARENT_SCOPE)
endfunction()
