# Compile options for the code of the tests and their support libraries, in
# the directory that includes this file. Debug information and -O2 took more
# than half of a test file's compile time, in every build; tests gain nothing
# from them. -O1 keeps the flow analysis behind GCC's uninitialised-value
# warnings, and -g1 the line tables that stack traces need.
add_compile_options(-O1 -g1)
