# Writes a program's manual page from its own --help, so the page says what
# the program does in the version built; then compresses it as Debian wants
# (gzip -9n: no name and no time stamp inside, the same bytes every build).
# -DPROGRAM=path -DNAME=name -DSUMMARY="one line" -DARGUMENTS="what follows the
# options" (may be empty) -DVERSION=x.y -DOUT=file.1
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND ${PROGRAM} --help
  OUTPUT_VARIABLE help ERROR_VARIABLE help_err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${NAME} --help gave status ${status}: ${help_err}")
endif()
# The program names itself as it was started: the page names the command.
string(REPLACE "${PROGRAM}" "${NAME}" help "${help}")
# Text for roff: backslashes written as \e, hyphens as real minus signs
# (options are typed), and a line starting with a control character kept
# as text.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REGEX REPLACE "\n+$" "" help "${help}")
set(arguments "")
if(ARGUMENTS)
  set(arguments "\n${ARGUMENTS}")
endif()
string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" name_roff "${NAME}")
file(WRITE ${OUT}
".TH ${title} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"
.SH NAME
${name_roff} \\- ${SUMMARY}
.SH SYNOPSIS
.B ${name_roff}
.RI [ options ]${arguments}
.SH DESCRIPTION
The text below is the program's own help (\\fB${name_roff} \\-\\-help\\fR).
.PP
.nf
${help}
.fi
.SH SEE ALSO
.BR nm40 (1),
.BR nm40\\-cli (1),
.BR nm40\\-sim (1)
")
file(REMOVE ${OUT}.gz)
execute_process(COMMAND gzip -9n ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of ${OUT} failed")
endif()
