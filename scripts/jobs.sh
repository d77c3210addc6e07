#!/usr/bin/env bash
# The default number of parallel build and test jobs: one per processor, at most 8
# (a compile of the editor's larger files takes about 1 GB). JOBS in the environment
# overrides it in every script.
n=$(nproc 2>/dev/null || echo 2)
[ "$n" -gt 8 ] && n=8
echo "$n"
