// Stand-in services of hwprobe; each monitoring area adds its own source file here.
