@echo off
rem vxtract-whole-disc: extracts every sample of the game's disc with
rem vxtract.exe, one run per category and one per bonus voice, and tells how
rem each run ended.
rem
rem   vxtract-whole-disc DRIVE-LETTER OUTPUT-FOLDER
rem
rem Each run's answers come from a file on standard input, and its output and
rem progress go to one log in the output folder: 00.log ... 14.log, and
rem 13-1.log ... 13-9.log for the bonus voices of category 13. vxtract ends
rem every run with status 1, so a run's end is read from its log: after a
rem normal end its last line ends in "done.". The size of each range is asked
rem of vxtract.exe itself. vxtract.exe is the one beside this file, else the
rem one on PATH; VXTRACT=path chooses another.
rem Status: 0 when every run ended normally, 1 when any ended with a message,
rem 2 when the extraction could not start.
rem
rem Written for Windows' cmd.exe and Wine's alike: no delayed expansion, no
rem "||", and no loop nested in another loop's line.
setlocal EnableExtensions

if "%~2"=="" goto usage
if not "%~3"=="" goto usage
set "letter=%~1"
set "known="
for %%a in (a b c d e f g h i j k l m n o p q r s t u v w x y z) do if /i "%letter%"=="%%a" set "known=1"
if not defined known goto usage

set "program=%VXTRACT%"
if not defined program if exist "%~dp0vxtract.exe" set "program=%~dp0vxtract.exe"
if not defined program for %%p in (vxtract.exe) do set "program=%%~$PATH:p"
if not defined program goto no_program
for %%p in ("%program%") do set "program=%%~fp"

if not exist "%~2\" mkdir "%~2"
if not exist "%~2\" goto no_output_folder
for %%f in ("%~2") do set "output=%%~ff"
set "answers=%TEMP%\vxtract-whole-disc-%RANDOM%-%RANDOM%.txt"
set "probe=%TEMP%\vxtract-whole-disc-%RANDOM%-%RANDOM%.log"

set /a runs=0
set /a ended_with_message=0
set /a total_files=0
set "cannot_start="
pushd "%output%"
for /L %%c in (0,1,14) do call :category %%c
popd
del "%answers%" "%probe%" 2>nul

if defined cannot_start exit /b 2
if not %ended_with_message%==0 goto some_ended_with_message
echo %runs% runs, %total_files% WAVE files in %output%; every run ended normally.
exit /b 0
:some_ended_with_message
echo %runs% runs, %total_files% WAVE files in %output%; %ended_with_message% ended with a message (see the .log files).
exit /b 1

rem One category: its whole range in one run; for 13, one run per bonus answer.
:category
if defined cannot_start exit /b 0
if "%1"=="13" goto bonus_category
call :range_size %1
if not defined size goto category_cannot_start
> "%answers%" echo %letter%
>>"%answers%" echo %1
>>"%answers%" echo 1
>>"%answers%" echo %size%
set "name=0%1"
call :extract %name:~-2% %name:~-2%
exit /b 0
:category_cannot_start
echo vxtract-whole-disc: %program% shows no range for category %1 1>&2
set "cannot_start=1"
exit /b 0

:bonus_category
for /L %%v in (1,1,9) do call :bonus %%v
exit /b 0

:bonus
> "%answers%" echo %letter%
>>"%answers%" echo 13
>>"%answers%" echo %1
call :extract "13 bonus %1" 13-%1
exit /b 0

rem The size of category %1's range, from its count message "... %d ...":
rem the only line of the dialogue whose second word is a number.
:range_size
> "%answers%" echo %letter%
>>"%answers%" echo %1
>>"%answers%" echo 0
>>"%answers%" echo 0
"%program%" < "%answers%" > "%probe%" 2>&1
set "size="
for /f "usebackq tokens=2" %%n in ("%probe%") do call :take_number "%%n"
exit /b 0

:take_number
for /f "delims=0123456789" %%x in ("%~1X") do if "%%x"=="X" set "size=%~1"
exit /b 0

rem One run with the answers in the answers file: its log %2.log, one line
rem shown with the label %1.
:extract
set "log=%output%\%~2.log"
"%program%" < "%answers%" > "%log%" 2>&1
set /a runs+=1
set /a files=0
for /f "usebackq tokens=1,2,4" %%a in ("%log%") do if "%%a %%b"=="writing file" call :count_written %%c
set /a total_files+=files
set "last="
for /f "usebackq delims=" %%l in ("%log%") do set "last=%%l"
set "end=normal end"
if "%last:~-5%"=="done." goto show_run
set /a ended_with_message+=1
rem The messages about a file begin with "file"; a line on an unusable drive
rem may follow them. Any other message stands last, after the prompts.
set "end="
for /f "usebackq tokens=1,*" %%a in ("%log%") do if "%%a"=="file" set "end=%%a %%b"
if not defined end set "end=%last%"
if not defined end set "end=no output"
set "end=%end:from? to? =%"
:show_run
set "label=%~1            "
set "count=    %files%"
echo %label:~0,12% %count:~-4% WAVE files  %end%
exit /b 0

rem A progress line "writing file NAME ...done." counts; one that ends in
rem dots, cut short by a failure, does not.
:count_written
for /f "delims=." %%e in ("%~1") do if "%%e"=="done" set /a files+=1
exit /b 0

:no_program
echo vxtract-whole-disc: vxtract.exe is neither beside this file nor on PATH; set VXTRACT to it 1>&2
exit /b 2

:no_output_folder
echo vxtract-whole-disc: cannot make the output folder %~2 1>&2
exit /b 2

:usage
echo usage: vxtract-whole-disc DRIVE-LETTER OUTPUT-FOLDER 1>&2
exit /b 2
