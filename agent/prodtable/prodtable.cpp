// Stand-in services of prodtable; each monitoring area adds its own source file here.
