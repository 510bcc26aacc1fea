// Stand-in services of produpdate; each monitoring area adds its own source file here.
