// Stand-in services of devaccessipmi; each monitoring area adds its own source file here.
