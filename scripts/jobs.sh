# How many jobs the scripts build and test with, the one rule for all of them: DF1_JOBS when it is
# set, else one for each processor. Sourced; sets jobs.
jobs=${DF1_JOBS:-$(nproc)}
