// The exec operations, the choice of command interpreter and the swap
// executor's start-up decisions, on the fake process runner.
#include <gtest/gtest.h>

#include <cerrno>

#include "shell/exec.h"
#include "shell/shell_state.h"
#include "shell/swap.h"
#include "tests/fakes/fakes.h"

namespace parlance {
namespace {

using testing::TestDoor;

// Checks how programs are started, which command interpreter is picked and when a swap file is
// prepared. Each test sets fields of the fake runner or the door's state, calls the function under
// test, then reads back what the fakes recorded. The SwapFileAllocated flag ties the swap calls
// together: SwapInit sets it, SwapExec starts nothing without it and SwapShutdown clears it. The
// table tests build a new door for each row, so no record carries over.
TEST(ExecStatus, DosCodeForEachStartFailure) {
  const std::vector<std::pair<int, uint16_t>> cases = {
      {0, 0},       {ENOENT, 2}, {ENOTDIR, 2}, {ELOOP, 2}, {EACCES, 5},
      {EPERM, 5},   {ENOEXEC, 5}, {ENOMEM, 8}, {E2BIG, 8}, {EAGAIN, 8},
  };
  for (const auto& [err, status] : cases) EXPECT_EQ(ExecStatusFor(err), status) << err;
}

TEST(ExecStatus, SwapExecNeedsAPreparedSwapFile) {
  TestDoor door;
  EXPECT_EQ(SwapExec(door.ctx, "/bin/sh", ""), 1);
  EXPECT_TRUE(door.processes.runs.empty()) << "nothing prepared: nothing runs";
  // Set by hand in place of a SwapInit call, so this test rests on the flag alone and not on free
  // space or image size.
  ShellStateOf(door.ctx).SwapFileAllocated = true;
  EXPECT_EQ(SwapExec(door.ctx, "/bin/sh", ""), 0);
  door.processes.start_error = ENOENT;
  EXPECT_EQ(SwapExec(door.ctx, "/bin/nothing", ""), 2);
  // The failed start counts as a run, the refusal before it does not: one success plus one ENOENT
  // makes 2.
  EXPECT_EQ(door.processes.runs.size(), 2u);
}

TEST(ExecStatus, RunProgramUsesTheChosenExecAndSplitsTheCommandLine) {
  TestDoor door;
  ShellStateOf(door.ctx).ExecProc = ExecKind::kSwap;
  EXPECT_FALSE(RunProgram(door.ctx, "/bin/ls", "-l  /tmp")) << "swap chosen but not prepared";
  ShellStateOf(door.ctx).ExecProc = ExecKind::kPlain;
  EXPECT_TRUE(RunProgram(door.ctx, "/bin/ls", "-l  /tmp"));
  // One run after two calls: the refused swap never reached the runner.
  ASSERT_EQ(door.processes.runs.size(), 1u);
  // The program path goes first, and the two spaces after -l leave no empty argument between the
  // parts.
  EXPECT_EQ(door.processes.runs[0].args, (std::vector<std::string>{"/bin/ls", "-l", "/tmp"}));
  // The counts span both RunProgram calls, so the refused swap must not have suspended the display
  // at all.
  EXPECT_EQ(door.display.suspends, 1);
  EXPECT_EQ(door.display.resumes, 1);
}

TEST(ExecStatus, NothingRunsWithoutATerminalToLend) {
  TestDoor door;
  door.display.suspend_fd = -1;  // headless, perhaps with the caller on standard I/O
  // The same 1 as for an unprepared swap. No errno in the first table maps to 1, which keeps a
  // refusal apart from a failed start.
  EXPECT_EQ(PlainExec(door.ctx, "/bin/sh", ""), 1);
  EXPECT_TRUE(door.processes.runs.empty());
  EXPECT_EQ(door.display.suspends, door.display.resumes);
}

TEST(CommandInterpreter, AbsoluteExecutableComspecThenShellThenBinSh) {
  struct Case {
    std::map<std::string, std::string> env;
    std::set<std::string> executables;
    std::string expected;
  };
  // A candidate must be both an absolute path and in executables, or the next is tried.
  // "/etc/passwd" is absolute but not executable, while "bash" is listed as executable but not
  // absolute, so each rule is seen to refuse without the other.
  const std::vector<Case> cases = {
      {{{"COMSPEC", "/usr/bin/zsh"}, {"SHELL", "/bin/bash"}}, {"/usr/bin/zsh", "/bin/bash"}, "/usr/bin/zsh"},
      {{{"COMSPEC", "C:\\COMMAND.COM"}, {"SHELL", "/bin/bash"}}, {"/bin/bash"}, "/bin/bash"},
      {{{"COMSPEC", "/etc/passwd"}, {"SHELL", "/bin/bash"}}, {"/bin/bash"}, "/bin/bash"},
      {{{"SHELL", "bash"}}, {"bash"}, "/bin/sh"},
      {{{"SHELL", "/bin/bash"}}, {}, "/bin/sh"},
      {{{"SHELL", ""}}, {}, "/bin/sh"},
      {{}, {}, "/bin/sh"},
  };
  for (const auto& c : cases) {
    TestDoor door;
    door.processes.env = c.env;
    door.processes.executables = c.executables;
    EXPECT_EQ(CommandInterpreter(door.ctx), c.expected);
  }
}

struct SwapDoor : TestDoor {
  SwapDoor() {
    processes.image_bytes = 600000;
    ctx.vars.StartDir = "/bbs/doors/";
  }
  const std::string name = "/bbs/doors/PARLSWAP.$$$";
};

TEST(SwapInit, NeedsStrictlyMoreFreeSpaceThanTheImage) {
  // An image of 600000 bytes needs at least 600001 free; exactly 600000 is refused, and so is a
  // negative figure.
  const std::vector<std::pair<int64_t, bool>> cases = {{599999, false}, {600000, false}, {600001, true}, {-1, false}};
  for (const auto& [free, ok] : cases) {
    SwapDoor door;
    door.processes.free_bytes = free;
    EXPECT_EQ(SwapInit(door.ctx, door.name), ok) << free;
    EXPECT_EQ(ShellStateOf(door.ctx).SwapFileAllocated, ok);
    // The space is asked for once, also when the answer leads to a refusal.
    EXPECT_EQ(door.processes.free_asked, std::vector<std::string>{"/bbs/doors/"});
    EXPECT_EQ(door.processes.created, ok ? std::vector<std::string>{door.name} : std::vector<std::string>{});
  }
}

TEST(SwapInit, SecondCallChangesNothing) {
  SwapDoor door;
  door.processes.free_bytes = 1 << 30;
  ASSERT_TRUE(SwapInit(door.ctx, door.name));
  // False here does not mean that there is no swap file, only that this call prepared none. The
  // first file and its flag stay, even when another name is passed.
  EXPECT_FALSE(SwapInit(door.ctx, door.name));
  EXPECT_FALSE(SwapInit(door.ctx, "/tmp/PARLSWAP.$$$"));
  EXPECT_EQ(door.processes.created, std::vector<std::string>{door.name});
  EXPECT_TRUE(ShellStateOf(door.ctx).SwapFileAllocated);
  EXPECT_EQ(door.processes.swap_file, door.name);
}

TEST(SwapInit, NothingPreparedWithoutImageOrFile) {
  {
    SwapDoor door;
    door.processes.free_bytes = 1 << 30;
    door.processes.image_bytes = 0;  // the size cannot be told
    EXPECT_FALSE(SwapInit(door.ctx, door.name));
  }
  {
    SwapDoor door;
    door.processes.free_bytes = 1 << 30;
    // There is enough space, so only the creation fails. The flag stays false, and that leaves
    // SwapShutdown nothing to delete.
    door.processes.create_fails = true;  // another door's file is there
    EXPECT_FALSE(SwapInit(door.ctx, door.name));
    EXPECT_FALSE(ShellStateOf(door.ctx).SwapFileAllocated);
    SwapShutdown(door.ctx);
    EXPECT_TRUE(door.processes.removed.empty()) << "a file it did not make stays";
  }
}

TEST(SwapInit, ShutdownDeletesTheFileOnce) {
  SwapDoor door;
  door.processes.free_bytes = 1 << 30;
  ASSERT_TRUE(SwapInit(door.ctx, door.name));
  SwapShutdown(door.ctx);
  // The first call cleared the flag, so this one must not delete again.
  SwapShutdown(door.ctx);
  EXPECT_EQ(door.processes.removed, std::vector<std::string>{door.name});
  EXPECT_FALSE(ShellStateOf(door.ctx).SwapFileAllocated);
}

}  // namespace
}  // namespace parlance
