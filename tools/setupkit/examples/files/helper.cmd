@echo off
echo Quorvix sample helper
