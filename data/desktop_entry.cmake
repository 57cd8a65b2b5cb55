# Writes the desktop entry at build time, once the program's own title rule is built:
#   cmake -DTITLE_TOOL=<gauss_application_title> -DGAUSS_EXECUTABLE=gauss -DGAUSS_APP_ID=<id>
#         -DINPUT=<entry.desktop.in> -DOUTPUT=<entry.desktop> -P desktop_entry.cmake
# What the window manager sees: Qt puts the application name into the class part of WM_CLASS,
# and the program's application name is its title.
execute_process(COMMAND ${TITLE_TOOL} ${GAUSS_EXECUTABLE}
  OUTPUT_VARIABLE GAUSS_WM_CLASS OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${INPUT} ${OUTPUT} @ONLY)
