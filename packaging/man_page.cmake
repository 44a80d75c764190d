# Writes a program's man page from its own --help, so the two never disagree: NAME from
# SUMMARY, SYNOPSIS from the usage line, the rest as the program prints it; gzipped, as
# Debian installs man pages.
#
#   cmake -DPROGRAM=path -DNAME=edb -DSUMMARY="..." -DSEE_ALSO="toolbox toolicon" -DOUT=edb.1.gz
#         -P man_page.cmake
set(ENV{LC_ALL} C)  # the English help
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE help_status)
execute_process(COMMAND ${PROGRAM} --version OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^usage: ${NAME} ([^\n]*)\n(.*)$" usage "${help}")
if(NOT help_status EQUAL 0 OR NOT usage)
  message(FATAL_ERROR "${PROGRAM} --help printed no usage line (status ${help_status})")
endif()

# Text as troff reads it literally: backslashes and hyphens escaped, no line taken for a
# request.
function(troff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
troff_text(synopsis "${CMAKE_MATCH_1}")
troff_text(body "${CMAKE_MATCH_2}")
troff_text(summary "${SUMMARY}")
string(TOUPPER "${NAME}" title)

set(page ".TH ${title} 1 \"\" \"${version}\" \"User Commands\"
.SH NAME
${NAME} \\- ${summary}
.SH SYNOPSIS
.B ${NAME}
${synopsis}
.SH DESCRIPTION
.nf
${body}.fi
")
if(SEE_ALSO)
  separate_arguments(others UNIX_COMMAND "${SEE_ALSO}")
  list(TRANSFORM others REPLACE "(.+)" "\\\\fB\\1\\\\fR(1)")
  list(JOIN others ", " others)
  string(APPEND page ".SH SEE ALSO\n${others}\n")
endif()
get_filename_component(plain "${OUT}" NAME_WLE)
get_filename_component(dir "${OUT}" DIRECTORY)
file(WRITE "${dir}/${plain}" "${page}")
execute_process(COMMAND gzip -9nf "${dir}/${plain}" RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${dir}/${plain}")
endif()
