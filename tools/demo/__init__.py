"""The demo: a sample setup file (sample_package, welcome_picture), the
walk through its windows (walk) and the demo script that runs it under Wine
and reports what it installed (demo, started by run-demo.sh as
`python3 -m demo.demo`). The DLL search test runs the same sample and walk.
"""
