# Writes the man page of lumo-cli from its own help, so the page lists what the program
# takes: the program's help, then each command's (groups such as "plan" with their commands).
#   cmake -DCLI=path/to/lumo-cli -DVERSION=x.y.z -DOUT=lumo-cli.1 -P ManPage.cmake

if(NOT CLI OR NOT OUT)
  message(FATAL_ERROR "ManPage.cmake needs -DCLI=<lumo-cli> and -DOUT=<page>")
endif()

function(lumo_help out)
  execute_process(COMMAND ${CLI} ${ARGN} --help
                  OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lumo-cli ${ARGN} --help ended with ${rc}: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The command names listed under "Commands:" in a help text.
function(lumo_commands_in text out)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  set(inside FALSE)
  foreach(line IN LISTS lines)
    if(line STREQUAL "Commands:")
      set(inside TRUE)
    elseif(inside AND line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(inside AND NOT line MATCHES "^   ")
      set(inside FALSE)
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Help text as roff without filling: backslashes escaped, no line read as a request.
function(lumo_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

set(page "")
function(lumo_add_commands)
  lumo_help(text ${ARGN})
  lumo_commands_in("${text}" names)
  foreach(name IN LISTS names)
    lumo_help(sub ${ARGN} ${name})
    string(JOIN " " words ${ARGN} ${name})
    lumo_roff("${sub}" body)
    string(APPEND page ".SS \"${words}\"\n${body}")
    lumo_add_commands(${ARGN} ${name})
  endforeach()
  set(page "${page}" PARENT_SCOPE)
endfunction()

lumo_help(top)
lumo_roff("${top}" top_body)
string(APPEND page
  ".TH LUMO-CLI 1 \"\" \"lumo-cli ${VERSION}\" \"LUMO\"\n"
  ".SH NAME\n"
  "lumo-cli \\- LUMO without a window: records, reports, exports and the device\n"
  ".SH SYNOPSIS\n"
  ".B lumo-cli\n"
  ".I COMMAND\n"
  "[\\fIOPTIONS\\fR]\n"
  ".br\n"
  ".B lumo-cli\n"
  "[\\fICOMMAND\\fR] \\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"
  ".SH DESCRIPTION\n"
  "${top_body}"
  ".SH COMMANDS\n")
lumo_add_commands()
file(WRITE ${OUT}.tmp "${page}")
file(RENAME ${OUT}.tmp ${OUT})
