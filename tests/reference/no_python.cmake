# Stands in for the reference comparison where CMake found no python3.
message(FATAL_ERROR "python3 is needed for the reference comparison: apt-get install python3")
