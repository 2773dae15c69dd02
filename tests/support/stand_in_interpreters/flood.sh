#!/bin/sh
# Stand-in interpreter that never stops writing.
exec yes "this line is repeated without end by a script that runs away ......"
