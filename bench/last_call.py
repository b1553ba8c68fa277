#!/usr/bin/env python3
"""The last call of a caller log, as a sysop might script it: the lines after
the last line that starts with five asterisks."""

import sys

call = []
with open(sys.argv[1], "rb") as log:
    for line in log:
        if line.startswith(b"*****"):
            call = []
        else:
            call.append(line)
sys.stdout.buffer.writelines(call)
