@echo off
rem Zandrell from the mailer's event (D'Bridge, or any mailer that runs a
rem batch file): queues the netmail file attaches, then acts on what the
rem run says by its exit code.
rem
rem Copy this file into the mailer's folder and have the event run it.
rem Change the lines marked ADAPT to your system; the rest can stay.

rem ADAPT: the folder that holds ZANDRELL.CFG (and zandrell.exe). The run
rem reads its configuration from the current folder and writes ZANDRELL.LOG
rem there.
cd /d C:\DB

zandrell
set ZANDRELL_EXIT=%errorlevel%

rem Each exit code by its number: 3, and any other (a program killed or
rem crashed), is a failure.
if "%ZANDRELL_EXIT%"=="0" goto work_done
if "%ZANDRELL_EXIT%"=="1" goto nothing_taken
if "%ZANDRELL_EXIT%"=="2" goto no_netmail
if "%ZANDRELL_EXIT%"=="4" goto no_configuration
goto failed

:work_done
rem 0: queue entries were written, the mailer has new work.
rem ADAPT: tell the mailer to look at its queue again (its rescan semaphore
rem file or command, see the mailer's manual); nothing is done here.
goto end

:nothing_taken
rem 1: stored messages were found, none was taken (no file attaches, sent
rem already, not local, or an ERROR. line in ZANDRELL.LOG names one).
goto end

:no_netmail
rem 2: the netmail directory holds no stored message.
goto end

:failed
rem 3: the run failed. The screen and the last lines of ZANDRELL.LOG say
rem what failed and why; nothing is lost, the next run tries again.
rem "zrsetup --check" finds the problems of the configuration and its
rem directories. ADAPT: alert the sysop here.
echo Zandrell failed: see ZANDRELL.LOG
goto end

:no_configuration
rem 4: there is no ZANDRELL.CFG in this folder: run zrsetup here.
echo Zandrell: no ZANDRELL.CFG in %CD%

:end
rem The event gets the run's exit code back.
exit /b %ZANDRELL_EXIT%
