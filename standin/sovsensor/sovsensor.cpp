// Stand-in services of sovsensor; each monitoring area adds its own source file here.
