// Stand-in services of prodregacc; each monitoring area adds its own source file here.
