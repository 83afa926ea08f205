"""Windows programs under Wine, shared by the end-to-end tests
(tests/e2e), the demo (tools/demo) and the benchmark (tools/bench).

  host       the architecture under test, Wine's programs, the cache folder
  prefix     Wine prefixes (a cached template, a fresh copy per run) and
             running a program in one to its end
  trace      what Wine's stderr tells: message boxes, a lost X connection
  screen     the virtual screen (Xvfb) and its windows (xdotool, screenshots)
  registry   Wine's registry files, read and seeded
  builds     the builds under test and the setup files made from them
  msi        the MSI package the tests and the demo install, made with wixl

Found through PYTHONPATH=<repository>/tools, which CTest (tests/e2e) and
the runner scripts (tools/demo/run-demo.sh, tools/bench/run-bench.sh) set.
Standard library only.
"""
