// SPDX-License-Identifier: GPL-2.0-or-later
// The command interpreter: batch control flow, ERRORLEVEL, console
// redirection, program lookup, the sound player, and that nothing reaches
// the host's shell.
#include "pc/command.h"

#include <cmath>
#include <cstring>

#include "pc/audio.h"
#include "pc/keyboard.h"
#include "pc/programs.h"
#include "support/dos_fixture.h"

namespace {

using namespace testsupport;

template <int N>
int exit_with(int, char**) {
    return N;
}

// Prints its arguments between bars.
int show_args(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) dos::printf("|%s", argv[i]);
    dos::printf("|\n");
    return 0;
}

// Writes to both output streams, because hiding or showing a command has to cover standard error
// too. The status 2 differs from that of the other programs here, so a test can tell whose it was.
int say(int, char**) {
    dos::printf("said\n");
    dos::fprintf(dos::std_err(), "complained\n");
    return 2;
}

// The one object of this type registers the programs before main runs. The table does not belong
// to a machine, so the programs are still found after a test boots a new one.
struct Registered {
    Registered() {
        pc::register_program("EXIT0.EXE", exit_with<0>);
        pc::register_program("EXIT1.EXE", exit_with<1>);
        pc::register_program("EXIT3.COM", exit_with<3>);
        pc::register_program("ARGS.COM", show_args);
        pc::register_program("SAY.EXE", say);
    }
} registered;

// Adds batch() to the DOS fixture. Console text builds up from the boot on, so the tests that go
// through a list of cases boot a new machine for each one.
class Command : public DosTest {
protected:
    // Runs BATCH.BAT holding `text` at the top level; the console bytes.
    std::string batch(const std::string& text, const std::vector<std::string>& args = {}) {
        put("BATCH.BAT", text);
        status = pc::run_batch(*m, "batch.bat", args);
        return m->console().raw();
    }
    int status = -2;
};

TEST_F(Command, BatchControlFlow) {
    // clang-format off
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"echo on shows each line after a prompt", "ECHO hi\r\nREM x\r\n:label\r\n\r\n", {},
         "\r\nC:\\>ECHO hi\r\nhi\r\n\r\nC:\\>REM x\r\n"},
        {"echo off and on", "ECHO OFF\r\nECHO a\r\nECHO ON\r\nECHO b\r\n@ECHO c\r\n", {},
         "\r\nC:\\>ECHO OFF\r\na\r\n\r\nC:\\>ECHO b\r\nb\r\nc\r\n"},
        {"echo state, echo. and blanks", "@echo off\necho.\necho\n  echo   spaced  \n@echo on\n@echo\n", {},
         "\r\nECHO is off\r\nspaced  \r\nECHO is on\r\n"},
        {"goto forwards", "@echo off\ngoto end\necho skipped\n:END\necho done\n", {}, "done\r\n"},
        {"goto backwards", "@echo off\ngoto b\n:a\necho a\ngoto :c\n:b\necho b\nGOTO A\n:c\necho c\n", {},
         "b\r\na\r\nc\r\n"},
        {"first label of eight characters wins",
         "@echo off\ngoto longlabel2\n:longlabel1\necho first\ngoto x\n:longlabel2\necho second\n:x\n", {},
         "first\r\n"},
        {"missing label ends the batch", "@echo off\ngoto nowhere\necho after\n", {}, "Label not found\r\n"},
        {"arguments; a % that starts nothing is dropped", "@echo off\necho %0 [%1] [%2] [%3] 100%% %\n", {"one", "two"},
         "batch.bat [one] [two] [] 100% \r\n"},
        {"ninth argument", "@echo off\necho %9\n", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "9\r\n"},
        {"ctrl-z ends the file", "@echo off\necho a\x1a\necho b\n", {}, "a\r\n"},
        {"CR LF, LF and CR line ends", "@echo off\recho a\r\necho b\necho c", {}, "a\r\nb\r\nc\r\n"},
        {"long lines are cut", "@echo off\necho " + std::string(200, 'x') + "\necho next\n", {},
         std::string(122, 'x') + "\r\nnext\r\n"},
        {"if strings", "@echo off\nif \"%1\"==\"x\" echo yes\nif not \"%1\"==\"x\" echo no\nif %1==X echo case\n",
         {"x"}, "yes\r\n"},
        {"if exist", "@echo off\nif exist batch.bat echo found\nif not exist gone.txt echo missing\n", {},
         "found\r\nmissing\r\n"},
        {"if syntax errors", "@echo off\nif errorlevel x echo a\nif ==a echo b\nif exist\n", {},
         "Syntax error\r\nSyntax error\r\nSyntax error\r\n"},
        {"call comes back", "@echo off\ncall sub arg\necho back\n", {}, "sub arg\r\nback\r\n"},
        {"a batch without call never comes back", "@echo off\nsub.bat x\necho never\n", {}, "sub x\r\n"},
        {"set and %VAR%, names in any case", "@echo off\nset X=hello\necho var=%X% [%x%] [%Y%]\n", {},
         "var=hello [hello] []\r\n"},
        {"a lone % is dropped, one that pairs names a variable", "@echo off\nset X=1\necho pct=%X\necho 50% and 60%\necho a%\n",
         {}, "pct=X\r\n50\r\na\r\n"},
        {"set alone lists the environment", "@echo off\nset\n", {},
         "COMSPEC=C:\\COMMAND.COM\r\nPATH=C:\\\r\nPROMPT=$p$g\r\n"},
        {"set replaces, keeps the value's case and spaces, and removes",
         "@echo off\nset blaster=A220 I5\nset BLASTER=A220 I7 D1 \nset\nset Blaster=\necho [%blaster%]\nset =x\nset y\n", {},
         "COMSPEC=C:\\COMMAND.COM\r\nPATH=C:\\\r\nPROMPT=$p$g\r\nBLASTER=A220 I7 D1 \r\n[]\r\n"
         "Syntax error\r\nSyntax error\r\n"},
        {"set beyond the environment's 256 bytes", "@echo off\nset A=" + std::string(100, 'a') + "\nset B=" +
         std::string(90, 'b') + "\nset C=" + std::string(20, 'c') + "\nset A=" + std::string(60, 'a') +
         "\nset C=" + std::string(20, 'c') + "\necho %B%\n", {},
         "Out of environment space\r\n" + std::string(90, 'b') + "\r\n"},
        {"goto %var% and :: comments", "@echo off\n:: says nothing\nset T=there\ngoto %T%\necho skipped\n:there\necho here\n",
         {}, "here\r\n"},
        {"shift walks the arguments, past %9 too", "@echo off\n:a\nif \"%1\"==\"\" goto end\necho %0 %1 %9\nshift\ngoto a\n:end\n",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
         "batch.bat 1 9\r\n1 2 10\r\n2 3 11\r\n3 4 \r\n4 5 \r\n5 6 \r\n6 7 \r\n7 8 \r\n8 9 \r\n9 10 \r\n10 11 \r\n"},
        {"shift past every argument leaves them empty", "@echo off\nshift\nshift\nshift\necho [%0][%1]\n", {"a"},
         "[][]\r\n"},
        {"for over words", "@echo off\nfor %%v in (a b,c;d) do echo [%%v]\nFOR %%v IN(e) DO echo [%%v]\n", {},
         "[a]\r\n[b]\r\n[c]\r\n[d]\r\n[e]\r\n"},
        {"for over files", "@echo off\nfor %%f in (*.txt sub\\*.txt none*.x) do echo %%f\n", {},
         "A.TXT\r\nB.TXT\r\nsub\\C.TXT\r\n"},
        {"for with echo on shows each command", "for %%a in (1 2) do echo %%a\n", {},
         "\r\nC:\\>for %a in (1 2) do echo %a\r\n\r\nC:\\>echo 1\r\n1\r\n\r\nC:\\>echo 2\r\n2\r\n"},
        {"for calls a batch file to its end each time", "@echo off\nfor %%a in (1 2) do call sub %%a\necho after\n", {},
         "sub 1\r\nsub 2\r\nafter\r\n"},
        {"for syntax", "@echo off\nfor %%a (1) do echo x\nfor %%a in (1) echo x\nfor %%a in (1) do for %%b in (2) do echo x\n",
         {}, "Syntax error\r\nSyntax error\r\nFOR cannot be nested\r\n"},
        {"pause with no key to come goes on", "@echo off\npause\necho went on\n", {},
         "Press any key to continue . . .\r\nwent on\r\n"},
        {"cls writes nothing to the console", "@echo off\necho a\ncls\necho b\n", {}, "a\r\nb\r\n"},
        {"path and prompt", "@echo off\npath\npath c:\\dos;c:\\\npath\npath ;\npath\nprompt $n$g\necho on\necho x\n", {},
         "PATH=C:\\\r\nPATH=C:\\DOS;C:\\\r\nNo Path\r\n\r\nC>echo x\r\nx\r\n"},
        {"the prompt's codes; an unknown one and a last lone $ show nothing",
         "@prompt [$p$g$l$b$q$$$n$v$h$e$_$x$T$D]$\necho x\n", {},
         "\r\n[C:\\><|=$CMS-DOS Version 5.00\b\x1b\r\n 0:00:00.00Sun 01-01-1995]echo x\r\nx\r\n"},
        {"cd shows and changes the folder, never above the root",
         "@echo off\ncd\ncd sub\ncd\nchdir ..\ncd\ncd\\sub\ncd c:\ncd..\ncd sub\\\ncd \\\ncd nowhere\ncd a.txt\n"
         "cd ..\\..\\..\ncd\nCHDIR\\SUB\n@echo on\necho x\n", {},
         "C:\\\r\nC:\\SUB\r\nC:\\\r\nC:\\SUB\r\nInvalid directory\r\nInvalid directory\r\nC:\\\r\n"
         "\r\nC:\\SUB>echo x\r\nx\r\n"},
        {"drives without a disk and drives there are not",
         "@echo off\nb:\na:\nz:\n1:\ncd b:\ncd a:\\x\ncd z:\\x\nc:\necho still %0\n@echo on\n", {},
         "\r\nNot ready reading drive B\r\nAbort, Retry, Fail?\r\n\r\nNot ready reading drive A\r\nAbort, Retry, Fail?\r\n"
         "Invalid drive specification\r\nInvalid drive specification\r\n"
         "\r\nNot ready reading drive B\r\nAbort, Retry, Fail?\r\n\r\nNot ready reading drive A\r\nAbort, Retry, Fail?\r\n"
         "Invalid drive specification\r\nstill batch.bat\r\n"},
        {"commands along PATH: the current folder first, .COM .EXE .BAT in each folder",
         "@echo off\ncall go\npath c:\\nothere;;C:\\SUB\ncall go x\ntool\ncd sub\ncall sub\ncd ..\ncall sub\n"
         "path ;\ncall go\ntool\nc:\\sub\\go y\necho never\n", {},
         "Bad command or file name\r\ngo go x\r\nTOOL.EXE is not part of this system; skipped\r\ninner\r\nsub \r\n"
         "Bad command or file name\r\nBad command or file name\r\ngo c:\\sub\\go y\r\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        boot();
        m->keyboard().set_host_keys_until(-1);  // headless, no input
        put("SUB.BAT", "@echo sub %1\r\n");
        put("A.TXT", "");
        put("B.TXT", "");
        fs::create_directory(data / "SUB");
        put("SUB/C.TXT", "");
        put("SUB/GO.BAT", "@echo go %0 %1\r\n");
        put("SUB/SUB.BAT", "@echo inner\r\n");
        put("SUB/TOOL.EXE", "MZ");
        put("SUB/TOOL.BAT", "@echo tool.bat\r\n");
        EXPECT_EQ(batch(c.text, c.args), c.out) << c.what;
        EXPECT_EQ(status, 0) << c.what;
    }
}

// $t and $d show the DOS clock, which runs on from the machine's start
// time with machine time: the hour padded with a blank, the date in the
// United States order with the weekday.
TEST_F(Command, PromptShowsTheMachineClock) {
    struct Case {
        int64_t epoch;
        pc::Nanos later;
        std::string shown;
    } cases[] = {
        {726224703, 0, " 9:05:03.00 Tue 01-05-1993"},
        {951868798, 1500 * pc::kMilli, "23:59:59.50 Tue 02-29-2000"},
        {951868798, 2500 * pc::kMilli, " 0:00:00.50 Wed 03-01-2000"},
    };
    for (const Case& c : cases) {
        cfg.epoch = c.epoch;
        boot();
        m->wait_until(c.later);
        EXPECT_EQ(batch("@prompt $t $d$g\necho x\n"), "\r\n" + c.shown + ">echo x\r\nx\r\n") << c.shown;
    }
}

// Drive B: with a disk: the current drive and each drive's own folder, and
// commands found along PATH from there.
TEST_F(Command, DriveBWithADisk) {
    fs::create_directories(tmp / "floppy" / "DATA");
    cfg.drive_b = (tmp / "floppy").string();
    boot();
    fs::create_directory(data / "SUB");
    put("SUB/HERE.BAT", "@echo here %0\r\n");
    EXPECT_EQ(
        batch("@echo off\nb:\ncd\ncd data\ncd c:\\sub\ncd c:\ncd\nhere\ncall c:here\nset PATH=C:\\SUB\ncall here\n"
              "@echo on\nc:\n"),
        "B:\\\r\nC:\\SUB\r\nB:\\DATA\r\nBad command or file name\r\nhere c:here\r\nhere here\r\n"
        "\r\nB:\\DATA>c:\r\n");
    EXPECT_EQ(m->dos().files().current_drive(), pc::DosFiles::kDriveC);
    std::string dir;
    m->dos().files().current_dir(0, dir);
    EXPECT_EQ(dir, "SUB");
}

// A program sees the environment through its PSP: what SET made, COMSPEC,
// PATH, PROMPT, and its own path after the strings.
int show_env(int, char**) {
    uint16_t env = dos::peek(pc::Machine::current().program()->psp, 0x2C);
    std::string s;
    for (uint16_t at = 0; at < 1024; ++at) {
        char c = char(dos::peekb(env, at));
        if (!c && s.empty()) {
            dos::printf("count %u path %s\n", dos::peek(env, uint16_t(at + 1)),
                        std::string(1, char(dos::peekb(env, uint16_t(at + 3)))).c_str());
            for (uint16_t k = uint16_t(at + 3); dos::peekb(env, k); ++k) dos::printf("%c", dos::peekb(env, k));
            dos::printf("\n");
            return 0;
        }
        if (c) s += c;
        else dos::printf("%s\n", s.c_str()), s.clear();
    }
    return 1;
}

TEST_F(Command, ProgramsSeeTheEnvironmentThroughTheirPsp) {
    pc::register_program("ENV.COM", show_env);
    batch("@echo off\nset SOUND=C:\\SND\nenv\nset SOUND=\nenv\n");
    EXPECT_EQ(
        m->console().raw(),
        "COMSPEC=C:\\COMMAND.COM\r\nPATH=C:\\\r\nPROMPT=$p$g\r\nSOUND=C:\\SND\r\ncount 1 path C\r\nC:\\ENV.COM\r\n"
        "COMSPEC=C:\\COMMAND.COM\r\nPATH=C:\\\r\nPROMPT=$p$g\r\ncount 1 path C\r\nC:\\ENV.COM\r\n");
    EXPECT_EQ(status, 0);
}

// Faults of a batch file are noted for the host with the file and line.
TEST_F(Command, BatchFaultsAreNotedWithTheirLine) {
    batch("@echo off\nset x\nif exist\nfor x\ncd nowhere\nb:\ncd q:\ngoto nowhere\n");
    const auto& notes = m->console().notes();
    std::vector<std::string> want = {
        "BATCH.BAT:2: SET needs NAME=value",         "BATCH.BAT:3: IF: expected",        "BATCH.BAT:4: FOR: expected",
        "BATCH.BAT:5: CD nowhere: no such folder",   "BATCH.BAT:6: no disk in drive B:", "BATCH.BAT:7: no drive Q:",
        "BATCH.BAT:8: GOTO NOWHERE: label not found"};
    ASSERT_EQ(notes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(notes[i].rfind(want[i], 0), 0u) << notes[i];
}

// A FOR over 10,000 files runs each command, in machine time that a time
// limit bounds as it bounds any loop.
TEST_F(Command, AForOverTenThousandFiles) {
    for (int i = 0; i < 10000; ++i) put("F" + std::to_string(i) + ".DAT", "");
    batch("@echo off\nfor %%f in (*.dat) do set LAST=%%f\necho %LAST%\n");
    std::string con = m->console().raw();
    EXPECT_EQ(con.size(), std::string("F1234.DAT\r\n").size()) << con.substr(0, 200);
    EXPECT_EQ(con.rfind('F', 0), 0u) << con.substr(0, 200);
    EXPECT_GE(m->now(), 10000 * pc::kMilli) << "each command takes machine time";
    EXPECT_EQ(status, 0);
}

// Searches on from one character past each find, so overlapping matches count too. An empty word
// would match at every position.
size_t count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The interpreter's work takes machine time, as COMMAND.COM's took on a 386:
// a loop that never ends reaches a time limit after a few hundred rounds a
// second of machine time, not hundreds of thousands.
TEST_F(Command, EndlessLoopsTakeMachineTime) {
    struct Case {
        const char* what;
        std::string text;
        // Rounds are counted by this text, so it has to come out once in a round, as the skipped
        // program's notice does.
        std::string mark;  // written once a round
    } cases[] = {
        {"goto loop with echo on", ":a\r\ngoto a\r\n", ">goto a"},
        {"echo loop", "@echo off\r\n:a\r\necho x\r\ngoto a\r\n", "x\r\n"},
        {"skipped program", "@echo off\r\n:a\r\nrz.exe\r\ngoto a\r\n", "skipped"},
        {"if and call", "@echo off\r\n:a\r\nif not exist none call sub\r\ngoto a\r\n", "sub"},
        {"chained batch", "@echo off\r\necho x\r\nbatch\r\n", "x\r\n"},
    };
    for (const Case& c : cases) {
        boot();
        put("SUB.BAT", "@echo sub\r\n");
        put("BATCH.BAT", c.text);
        // These batches have no end of their own. The stop set for one second of machine time
        // leaves the interpreter as a RunStopped, so run_batch returns no status here.
        m->schedule(pc::kSecond, [this] { m->stop("limit", 124); });
        EXPECT_THROW(pc::run_batch(*m, "batch"), pc::RunStopped) << c.what;
        EXPECT_GE(m->now(), pc::kSecond) << c.what;
        size_t rounds = count(m->console().raw(), c.mark);
        EXPECT_GE(rounds, 50u) << c.what;
        EXPECT_LE(rounds, 1000u) << c.what;
    }
}

// Past the line buffer, the rest of a long line is read at the speed of a
// disk cache of the time: a loop over a 100 KB line makes a few rounds a
// second of machine time, not hundreds.
TEST_F(Command, ALongLineTakesTheTimeToReadIt) {
    // Only the start of the rem line is kept, but all 100000 characters are read in every round. 3
    // to 10 rounds make that 0.3 to 1 MB in the second.
    put("BATCH.BAT", "@echo off\r\n:a\r\nrem " + std::string(100000, 'x') + "\r\necho x\r\ngoto a\r\n");
    m->schedule(pc::kSecond, [this] { m->stop("limit", 124); });
    EXPECT_THROW(pc::run_batch(*m, "batch"), pc::RunStopped);
    size_t rounds = count(m->console().raw(), "x\r\n");
    EXPECT_GE(rounds, 3u);
    EXPECT_LE(rounds, 10u);
}

// Devices as batch files name them: "if exist DIR\NUL" asks whether the
// folder is there, and a device with its colon takes a redirection.
TEST_F(Command, DeviceIdiomsOfBatchFiles) {
    fs::create_directory(data / "SUB");
    // The if lines ask about device names: NUL exists on its own and inside a folder that exists,
    // but not in the missing folder nope. The last three lines write to NUL, to COM1 and to a real
    // file, and only the real file leaves anything behind.
    batch(
        "@echo off\nif exist SUB\\NUL echo folder\nif exist nope\\nul echo wrong\nif exist nul echo nul\n"
        "echo hidden > nul:\necho lost > COM1:\necho kept > out.txt\n");
    EXPECT_EQ(m->console().raw(), "folder\r\nnul\r\n");
    EXPECT_EQ(get("OUT.TXT"), "kept \r\n");
    EXPECT_FALSE(host_has("NUL"));
    EXPECT_FALSE(host_has("nul:"));
    EXPECT_FALSE(host_has("COM1:"));
    EXPECT_FALSE(host_has("COM1"));
}

// Every batch file of a CALL chain holds a handle; the chain that runs out
// of them is nested too deeply, not missing.
TEST_F(Command, CallsNestedTooDeeply) {
    put("SELF.BAT", "@echo off\r\necho in\r\ncall self\r\necho out\r\n");
    EXPECT_EQ(pc::run_batch(*m, "self"), 0);
    std::string con = m->console().raw();
    EXPECT_EQ(count(con, "Batch files nested too deeply\r\n"), 1u) << con;
    EXPECT_EQ(count(con, "missing"), 0u) << con;
    EXPECT_EQ(count(con, "in\r\n"), count(con, "out\r\n")) << con;
    EXPECT_GE(count(con, "in\r\n"), 10u) << con;
    ASSERT_FALSE(m->console().notes().empty());
    EXPECT_EQ(m->console().notes()[0].rfind("SELF.BAT:3: CALL SELF.BAT: batch files nested too deeply", 0), 0u)
        << m->console().notes()[0];
}

TEST_F(Command, ErrorlevelIsTheLastExitStatus) {
    // "if errorlevel n" holds for a status of n or more, so status 3 prints ge1 and ge3 but not
    // ge4, and "not errorlevel 1" means 0.
    const std::string tests =
        "if errorlevel 1 echo ge1\nif errorlevel 3 echo ge3\nif errorlevel 4 echo ge4\nif not errorlevel 1 echo lt1\n";
    struct Case {
        const char* program;
        int status;
        std::string out;
    } cases[] = {
        {"exit0", 0, "lt1\r\n"},
        {"EXIT1.EXE", 1, "ge1\r\n"},
        {"c:\\exit3", 3, "ge1\r\nge3\r\n"},
    };
    for (const Case& c : cases) {
        boot();
        EXPECT_EQ(batch(std::string("@echo off\n") + c.program + "\n" + tests), c.out) << c.program;
        EXPECT_EQ(status, c.status) << c.program;
    }
    // Unknown names leave ERRORLEVEL alone; skipped programs set it to 0.
    boot();
    EXPECT_EQ(batch("@echo off\nexit3\nnosuch\nif errorlevel 3 echo kept\nrz.exe\nif not errorlevel 1 echo zero\n"),
              "Bad command or file name\r\nkept\r\nRZ.EXE is not part of this system; skipped\r\nzero\r\n");
    EXPECT_EQ(status, 0);
}

TEST_F(Command, LauncherRunsTheOpeningThenSkipsOrJumps) {
    // LOGO.EXE decides the way: status 0 goes on through the two game programs, status 1 jumps to
    // :err past both. The driver lines are reached either way.
    const std::string play =
        "@ECHO OFF\r\nPMDIBM.COM /M6 /V1 /E1\r\nLOGO.EXE\r\nif ERRORLEVEL 1 goto err\r\nVOR^2.EXE\r\nRZ.EXE\r\n"
        ":err\r\nPMDIBM.COM /r\r\n@ECHO ON\r\n";
    const std::string skip_driver = "PMDIBM.COM is not part of this system; skipped\r\n";
    const std::string skip_game =
        "VOR^2.EXE is not part of this system; skipped\r\nRZ.EXE is not part of this system; skipped\r\n";
    pc::register_program("LOGO.EXE", exit_with<0>);
    put("PLAY.BAT", play);
    EXPECT_EQ(pc::run_batch(*m, "play"), 0);
    EXPECT_EQ(m->console().raw(), skip_driver + skip_game + skip_driver);

    boot();
    pc::register_program("LOGO.EXE", exit_with<1>);
    put("PLAY.BAT", play);
    EXPECT_EQ(pc::run_batch(*m, "PLAY.BAT"), 0);  // the driver's skip ran last
    EXPECT_EQ(m->console().raw(), skip_driver + skip_driver);
    pc::register_program("LOGO.EXE", nullptr);
}

TEST_F(Command, ProgramsGetTheirArguments) {
    // Blanks between arguments are dropped, quotes keep b c together and are removed, and the
    // slash in args/y ends the program name and starts the argument.
    batch("@echo off\nargs.com a  \"b c\" /x\nargs/y\nARGS\n");
    EXPECT_EQ(m->console().raw(), "|a|b c|/x|\r\n|/y|\r\n|\r\n");
}

TEST_F(Command, NulConsoleHidesEverythingOfTheCommand) {
    // Echo is left on here, so there are prompts, echoed lines, both of SAY's streams and an error
    // message to hide. The text "mine", printed afterwards, shows that the redirection ended with
    // the command.
    put("HIDE.BAT", "echo shown?\r\nsay\r\nnosuch\r\n");
    pc::ProgramResult r = run([] {
        EXPECT_EQ(dos::system("command nul /c HIDE.BAT"), 2);  // SAY's status; nosuch keeps it
        dos::printf("mine\n");
    });
    EXPECT_EQ(m->console().raw(), "mine\r\n");
    // The interpreter ran inside the program and must have given back the handles and memory it
    // took.
    EXPECT_EQ(r.open_files, 0);
    EXPECT_EQ(r.memory_blocks_left, 0);
}

TEST_F(Command, SystemReportsTheCommandsStatus) {
    put("HIDE.BAT", "@say\r\n");
    run([] {
        EXPECT_EQ(dos::system("command nul /c HIDE.BAT"), 2);
        EXPECT_EQ(dos::system("command /c HIDE.BAT"), 2);
        EXPECT_EQ(dos::system("command NUL: /e:512 /c HIDE.BAT"), 2);
        EXPECT_EQ(dos::system("exit3"), 3);
        EXPECT_EQ(dos::system("nosuch"), 0);
        EXPECT_NE(dos::system(nullptr), 0);
    });
    // Only the second and fifth calls show anything: the two with NUL hide SAY's lines, exit3
    // prints nothing, and nosuch gives the error line while returning 0.
    EXPECT_EQ(m->console().raw(), "said\r\ncomplained\r\nBad command or file name\r\n");
}

TEST_F(Command, NoMemoryForTheInterpreter) {
    run([] {
        uint16_t largest = 0, seg = 0;
        // Asks for more than there can be: the call fails and puts the size of the largest free
        // block into largest. Taking that block leaves too little for the interpreter, so system
        // returns -1 until it is freed.
        dos::_dos_allocmem(0xFFFF, &largest);
        ASSERT_EQ(dos::_dos_allocmem(largest, &seg), 0u);
        EXPECT_EQ(dos::system("exit3"), -1);
        dos::_dos_freemem(seg);
        EXPECT_EQ(dos::system("exit3"), 3);
    });
}

TEST_F(Command, NothingReachesTheHostShell) {
    fs::path victim = tmp / "victim";
    std::ofstream(victim) << "keep";
    std::string outside = (tmp / "made").string();
    put("KEEP.TXT", "keep");
    batch("@echo off\nrm -rf " + tmp.string() + "\necho x > " + outside + "\n$(touch " + outside + ")\n`touch " +
          outside + "`\nsh -c 'touch " + outside + "'\ndel *.*\n..\\victim\n");
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(get("KEEP.TXT"), "keep");
    std::string bad = "Bad command or file name\r\n";
    EXPECT_EQ(m->console().raw(), bad + "File creation error\r\n" + bad + bad + bad + bad + bad);
}

// Reads up to 64 bytes of standard input and prints them in brackets.
int cat(int, char**) {
    // DOS reads into the machine's own memory, so the bytes go through a far buffer and are then
    // copied out. With no input got is 0 and the output is [].
    dos::FarPtr buf = dos::data_alloc(64);
    unsigned got = 0;
    dos::_dos_read(0, buf, 64, &got);
    std::string text(got, '\0');
    dos::far_read(text.data(), buf, got);
    dos::printf("[%s]\n", text.c_str());
    return 0;
}

TEST_F(Command, RedirectionGoesToDosFiles) {
    pc::register_program("CAT.COM", cat);
    put("IN.TXT", "from file");
    // The order matters for OUT.TXT: > makes it, then two >> lines add to it, the second with the
    // redirection in the middle of its arguments. The folder SUB does not exist, and a redirection
    // without a name counts as a creation error.
    batch(
        "@echo off\necho one > out.txt\necho two>>OUT.TXT\nargs a >>out.txt b\ncat < in.txt\n"
        "if errorlevel 0 echo three >> sub\\new.txt\necho four > nul\ncat < none.txt\necho five >\n");
    EXPECT_EQ(get("OUT.TXT"), "one \r\ntwo\r\n|a|b|\r\n");
    // There are no brackets for none.txt, so a program whose input cannot be opened is not run.
    EXPECT_EQ(m->console().raw(), "[from file]\r\nFile creation error\r\nFile not found\r\nFile creation error\r\n");
    EXPECT_FALSE(host_has("SUB"));
}

TEST_F(Command, DuplicatedHandlesShareTheirFile) {
    put("F.TXT", "abcdef");
    pc::ProgramResult r = run([] {
        int h = -1;
        ASSERT_EQ(dos::_dos_open("f.txt", dos::O_RDONLY, &h), 0u);
        dos::REGS in{};
        // Function 45h gives a second handle for the same open file; 46h further down puts the
        // file onto the handle named in CX.
        in.h.ah = 0x45;
        in.x.bx = uint16_t(h);
        dos::REGS dup = int21(in);
        ASSERT_FALSE(dup.x.cflag);
        int copy = dup.x.ax;
        dos::_dos_close(h);  // the copy still reads, from the shared position
        EXPECT_EQ(dos::_dos_seek(copy, 2, 0, nullptr), 0u);
        in.h.ah = 0x46;
        in.x.bx = uint16_t(copy);
        in.x.cx = 0;  // onto standard input
        ASSERT_FALSE(int21(in).x.cflag);
        // Standard input is now the one handle left on the file. It reads from position 2, set
        // through the copy, so 4 of the 8 bytes asked for arrive: cdef.
        dos::_dos_close(copy);
        dos::FarPtr buf = dos::data_alloc(8);
        unsigned got = 0;
        EXPECT_EQ(dos::_dos_read(0, buf, 8, &got), 0u);
        char text[8] = {};
        dos::far_read(text, buf, got);
        EXPECT_EQ(std::string(text, got), "cdef");
    });
    EXPECT_EQ(r.open_files, 0);
}

// A 16-bit mono PCM WAV file of `frames` samples of `value` at `rate`.
std::string wav(int rate, int frames, int16_t value) {
    // The size after RIFF counts what follows it: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header, 36 in all, plus the samples. Numbers are appended as they lie in memory, which
    // needs a little-endian host.
    std::string s;
    auto u32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
    s += "RIFF";
    u32(36 + frames * 2);
    s += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    u32(uint32_t(rate * 2));
    u16(2);
    u16(16);
    s += "data";
    u32(uint32_t(frames * 2));
    for (int i = 0; i < frames; ++i) u16(uint16_t(value));
    return s;
}

TEST_F(Command, SoundPlayerPlaysTheFileForItsLength) {
    for (int rate : {22050, 44100, 8000}) {
        boot();
        put("SND1.WAV", wav(rate, rate / 2, 16384));  // half a second at half scale
        put("SND_DRV.BAT", "@echo off\r\nsndplay %1 %2\r\necho played %1\r\n");
        pc::Nanos before = 0, after = 0;
        run([&] {
            before = m->now();
            dos::system("command nul /c SND_DRV.BAT SND1.WAV /msg");
            after = m->now();
        });
        // system comes back when the sound has ended, so half a second must pass; the 20 ms on top
        // are for the interpreter's own work.
        EXPECT_GE(after - before, 500 * pc::kMilli) << rate;
        EXPECT_LT(after - before, 520 * pc::kMilli) << rate;
        EXPECT_EQ(m->console().raw(), "") << rate;
        // The sound is in the stream from when it started, a few of the
        // interpreter's milliseconds after the command: half scale in the
        // middle, silence after its end (by 520 ms at the latest).
        int64_t start = pc::Audio::frame_at(before);
        int16_t mid[2 * 64], late[2 * 64];
        // 11025 output samples are a quarter of a second at 44100 Hz, the middle of the sound. The
        // margin of 4 leaves room for converting the 22050 and 8000 Hz files.
        m->audio().render(start + 11025, 64, mid);
        for (int16_t v : mid) EXPECT_NEAR(v, 16384, 4) << rate;
        m->audio().render(pc::Audio::frame_at(before + 520 * pc::kMilli), 64, late);
        for (int16_t v : late) EXPECT_EQ(v, 0) << rate;
        EXPECT_FALSE(m->audio().active()) << rate;
    }
}

TEST_F(Command, SoundPlayerRefusesMissingBrokenAndOutsideFiles) {
    put("BROKEN.WAV", "RIFF this is no sound");
    // A proper sound file, but outside drive C:, so the case that names it fails for its place and
    // not for its content.
    std::ofstream(tmp / "OUT.WAV", std::ios::binary) << wav(22050, 100, 1000);
    struct Case {
        const char* line;
        std::string out;
    } cases[] = {
        {"sndplay nofile.wav", "SNDPLAY: nofile.wav: cannot open\r\n"},
        {"sndplay broken.wav /msg", "SNDPLAY: broken.wav: not a sound file\r\n"},
        {"sndplay ..\\out.wav", "SNDPLAY: ..\\out.wav: cannot open\r\n"},
        {"sndplay /msg", "SNDPLAY: no sound file given\r\n"},
    };
    for (const Case& c : cases) {
        // The files written above stay on the drive when a new machine boots.
        boot();
        pc::Nanos before = m->now();
        EXPECT_EQ(pc::run_command(*m, c.line), 1) << c.line;
        EXPECT_EQ(m->console().raw(), c.out) << c.line;
        EXPECT_LT(m->now() - before, 10 * pc::kMilli) << c.line;
        EXPECT_FALSE(m->audio().active());
    }
}

}  // namespace
