#!/usr/bin/env bash
# The frame-allocation tests of both programs, one after the other on one
# display; fails when either fails.
#   frame_allocations.sh <frame_pictures_test> <frame_allocations_test>
set -u
"$1" --gtest_filter='FrameAllocations.*'
pictures=$?
"$2"
turning=$?
[ $pictures -eq 0 ] && [ $turning -eq 0 ]
