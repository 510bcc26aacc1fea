// Stand-in services of devaccess; each monitoring area adds its own source file here.
