// zaz-sim: runs the real program flow (entry point, timers, modes, legs) on the simulated
// desktop, on its virtual clock, and reports what it did: JSON traces, screen dumps and
// an animated GIF.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assets/prism_right.h"
#include "modes/flight_observer.h"
#include "sprite/frame_loop.h"
#include "tools/harness/sim_run.h"
#include "tools/zaz-sim/desktop_picture.h"
#include "tools/zaz-sim/gif_recorder.h"
#include "tools/zaz-sim/image_io.h"

namespace {

const char kHelp[] =
    R"(zaz-sim: runs zaz on a simulated desktop with a virtual clock.

usage:
  zaz-sim wander --turns N [--time HH:MM:SS.mmm] [common options]
      The whole program from its entry point, started at that UTC time of day (so the
      random seed is the milliseconds since midnight) with the cursor at rest in the
      middle of the screen. After N turns the cursor moves away, and the next turn's
      exit watch ends the program.
  zaz-sim chase [--time HH:MM:SS.mmm] [--pos X,Y] [--cursor X,Y[@MS]]... [common options]
      Builds the window (FormCreate), puts the saucer at (X, Y) (default: where InitPos
      put it) and clicks Button3 before Timer2's first tick. Each --cursor puts the cursor
      at X,Y from MS virtual milliseconds after the click on (default 0). The run ends
      when the chase returns.
  zaz-sim leg MoveStop|MoveRight|MoveUp|MoveLeft --pos X,Y --backsize B --steps S
          [--delay D] [--dump-after-step K FILE.png] [common options]
      One leg, called with exactly these PosX, PosY and BackSize (no set-up added).
      --dump-after-step writes the screen just after step K (from 0) was drawn.

common options:
  --screen WxH         the screen's size (default 1920x1080, or the --desktop picture's)
  --desktop WHAT       the starting screen: builtin:pattern (default), every pixel unlike
                       its neighbours; builtin:desktop, a desktop with windows and a
                       taskbar; or FILE.png
  --dump FILE.png      the screen at the end of the run
  --record FILE.gif    an animated GIF of the run, 25 frames per virtual second
  --gif-scale N        shrink the GIF N times (1 to 8, default 2)
  --trace              one JSON object per line on stdout, and nothing else:
                         wander, per turn: {"turn":T,"Delay":D,"leg":"MoveRight","X":..,
                           "Y":..,"Steps":..,"BackSize":..,"PosX":..,"PosY":..}
                           ("leg":null and no X, Y, Steps, BackSize for a turn without a leg)
                         chase, per cycle: {"cycle":C,"cursor":[x,y],"Delay":D,"legs":[{"leg":..,
                           "X":..,"Y":..,"Steps":..,"BackSize":..},...],"PosX":..,"PosY":..}
                         leg: {"leg":..,"X":..,"Y":..,"Steps":..,"BackSize":..,"Delay":..,
                           "PosX":..,"PosY":..,"frames":F,"pauses":P}
  --help               this text

Bad arguments give a one-line error and exit status 2.
)";

// A bad argument: one line on stderr, status 2.
struct BadArgument {
  std::string message;
};

// Throwing lets any parsing helper stop at any depth; main turns it into one line on stderr and
// status 2.
[[noreturn]] void Bad(const std::string& message) { throw BadArgument{message}; }

// The whole string must be a number: "12x" fails, and so does a leading '+' or space, which
// from_chars rejects. `out` is left untouched on failure.
bool ParseInt(std::string_view s, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

std::int32_t Int(const std::string& option, const std::string& value, std::int64_t lo,
                 std::int64_t hi) {
  std::int64_t v = 0;
  if (!ParseInt(value, lo, hi, v))
    Bad(option + ": expected a whole number from " + std::to_string(lo) + " to " +
        std::to_string(hi) + ", got '" + value + "'");
  // Every caller passes bounds inside 32 bits, so the narrowing keeps the value.
  return std::int32_t(v);
}

// "X,Y" with each in the given range.
std::pair<std::int32_t, std::int32_t> Pair(const std::string& option, const std::string& value,
                                           char sep, std::int64_t lo, std::int64_t hi) {
  // Splits at the first separator: "1,2,3" leaves "2,3" for the second number, which fails.
  const auto at = value.find(sep);
  std::int64_t a = 0, b = 0;
  if (at == std::string::npos || !ParseInt(std::string_view(value).substr(0, at), lo, hi, a) ||
      !ParseInt(std::string_view(value).substr(at + 1), lo, hi, b))
    Bad(option + ": expected two whole numbers from " + std::to_string(lo) + " to " +
        std::to_string(hi) + " as A" + sep + "B, got '" + value + "'");
  return {std::int32_t(a), std::int32_t(b)};
}

// Twelve characters with fixed separators; the trailing %c only converts when something follows
// the milliseconds, so a count of exactly 4 is required. "07:30:05.250" gives {7, 30, 5, 250}.
platform::UtcTime Time(const std::string& value) {
  int h = 0, m = 0, s = 0, ms = 0;
  char tail = 0;
  if (value.size() != 12 ||
      std::sscanf(value.c_str(), "%2d:%2d:%2d.%3d%c", &h, &m, &s, &ms, &tail) != 4 ||
      value[2] != ':' || value[5] != ':' || value[8] != '.' || h > 23 || m > 59 || s > 59 ||
      h < 0 || m < 0 || s < 0 || ms < 0)
    Bad("--time: expected HH:MM:SS.mmm, a UTC time of day, got '" + value + "'");
  return {h, m, s, ms};
}

// Coordinates the tools accept: far beyond any screen, yet no sum of the program's can
// leave 32 bits.
constexpr std::int64_t kFar = 1'000'000'000;

// Optionals tell "given" from "not given"; which ones a mode requires is checked at the end of
// Parse.
struct Options {
  std::string mode, leg;
  std::optional<platform::UtcTime> time;
  std::optional<std::int32_t> turns, backsize, steps, delay;
  std::optional<std::pair<std::int32_t, std::int32_t>> pos, screen;
  struct Cursor {
    std::int32_t x, y;
    std::int64_t at_ms;
  };
  std::vector<Cursor> cursors;
  std::optional<std::int32_t> dump_step;
  std::string dump_step_file, desktop = "builtin:pattern", dump, record;
  int gif_scale = 2;
  bool trace = false;
};

// The mode, and for a leg its routine; returns the index of the first option.
std::size_t ParseMode(const std::vector<std::string>& args, Options& o) {
  // The mode is the first argument; for leg the routine is the second, so options start at index 1
  // or 2.
  if (args.empty()) Bad("missing the mode: wander, chase or leg (see --help)");
  o.mode = args[0];
  if (o.mode != "wander" && o.mode != "chase" && o.mode != "leg")
    Bad("unknown mode '" + o.mode + "': expected wander, chase or leg");
  if (o.mode != "leg") return 1;
  // A second argument starting with "--" is an option, so the routine was left out.
  if (args.size() < 2 || args[1].rfind("--", 0) == 0)
    Bad("leg: missing the routine: MoveStop, MoveRight, MoveUp or MoveLeft");
  o.leg = args[1];
  if (o.leg != "MoveStop" && o.leg != "MoveRight" && o.leg != "MoveUp" && o.leg != "MoveLeft")
    Bad("leg: unknown routine '" + o.leg + "': expected MoveStop, MoveRight, MoveUp or MoveLeft");
  return 2;
}

// Refuses an option the mode does not take, and one given twice (all but --cursor).
void CheckOption(const std::string& a, const Options& o, std::set<std::string>& seen) {
  const std::map<std::string, std::set<std::string>> allowed = {
      {"wander", {"--time", "--turns"}},
      {"chase", {"--time", "--pos", "--cursor"}},
      {"leg", {"--pos", "--backsize", "--steps", "--delay", "--dump-after-step"}},
  };
  const std::set<std::string> common = {"--screen", "--desktop",   "--dump",
                                        "--record", "--gif-scale", "--trace"};
  // An option of another mode gets its own message; anything else is unknown.
  if (!common.count(a) && !allowed.at(o.mode).count(a)) {
    bool known = false;
    for (const auto& [mode, set] : allowed) known = known || set.count(a);
    if (known) Bad(a + ": not an option of " + o.mode);
    Bad("unknown argument '" + a + "' (see --help)");
  }
  // --cursor may repeat, since each gives another point of the cursor's script.
  if (a != "--cursor" && !seen.insert(a).second) Bad(a + ": given twice");
}

// "X,Y" or "X,Y@MS".
Options::Cursor CursorAt(const std::string& a, const std::string& v) {
  // Without '@', substr(0, npos) is the whole value and MS stays 0; "10,20@1500" gives {10, 20,
  // 1500}.
  const auto at = v.find('@');
  const auto p = Pair(a, v.substr(0, at), ',', -kFar, kFar);
  std::int64_t ms = 0;
  if (at != std::string::npos && !ParseInt(std::string_view(v).substr(at + 1), 0, kFar, ms))
    Bad(a + ": expected X,Y or X,Y@MS with MS from 0 to " + std::to_string(kFar) + ", got '" + v +
        "'");
  return {p.first, p.second, ms};
}

// Option `a` with its value `v` (and, for --dump-after-step, `extra`).
void SetOption(const std::string& a, const std::string& v, const std::string& extra, Options& o) {
  // Options that reach here have passed CheckOption; --trace has no value and is handled in Parse.
  if (a == "--time") {
    o.time = Time(v);
  } else if (a == "--turns") {
    o.turns = Int(a, v, 0, 100'000'000);
  } else if (a == "--pos") {
    o.pos = Pair(a, v, ',', -kFar, kFar);
  } else if (a == "--cursor") {
    o.cursors.push_back(CursorAt(a, v));
  } else if (a == "--backsize") {
    o.backsize = Int(a, v, 0, 100'000);
  } else if (a == "--steps") {
    o.steps = Int(a, v, 0, 10'000'000);
  } else if (a == "--delay") {
    o.delay = Int(a, v, 0, 60'000);
  } else if (a == "--dump-after-step") {
    o.dump_step = Int(a, v, 0, 10'000'000);
    // `extra` is the PNG file name that follows K.
    o.dump_step_file = extra;
  } else if (a == "--screen") {
    o.screen = Pair(a, v, 'x', 1, 16'384);
  } else if (a == "--desktop") {
    o.desktop = v;
  } else if (a == "--dump") {
    o.dump = v;
  } else if (a == "--record") {
    o.record = v;
  } else if (a == "--gif-scale") {
    o.gif_scale = Int(a, v, 1, 8);
  }
}

Options Parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  // Scanned before anything else, so help is printed even when other arguments are bad, and even
  // when "--help" stands as an option's value.
  for (const auto& a : args)
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      std::exit(0);
    }
  std::set<std::string> seen;
  for (std::size_t i = ParseMode(args, o); i < args.size(); ++i) {
    const std::string& a = args[i];
    CheckOption(a, o, seen);
    if (a == "--trace") {
      o.trace = true;
      continue;
    }
    const std::size_t needs = a == "--dump-after-step" ? 2 : 1;
    // With 5 arguments, "--dump" at index 4 finds 4 + 1 >= 5: no value follows.
    if (i + needs >= args.size()) Bad(a + ": missing its value");
    // The value is consumed here, so the loop resumes after it.
    const std::string& v = args[++i];
    SetOption(a, v, needs == 2 ? args[++i] : std::string(), o);
  }
  // Checked after every option is read, so the order of options does not matter.
  if (o.mode == "wander" && !o.turns) Bad("wander: --turns is required");
  if (o.mode == "leg") {
    if (!o.pos) Bad("leg: --pos is required");
    if (!o.backsize) Bad("leg: --backsize is required");
    if (!o.steps) Bad("leg: --steps is required");
  }
  return o;
}

// --- the trace, one JSON object a line

std::string LegFields(const modes::LegCall& c) {
  // Fields without braces, so a caller can add more and wrap them.
  char buf[200];
  std::snprintf(buf, sizeof buf, "\"leg\":\"%s\",\"X\":%d,\"Y\":%d,\"Steps\":%d,\"BackSize\":%d",
                c.leg, c.X, c.Y, c.Steps, c.BackSize);
  return buf;
}

// Collects the leg calls of one turn or cycle, prints one line when it ends, then counts it.
// Wander lines show only the turn's last leg; chase lines show them all.
class Tracer : public modes::FlightObserver {
 public:
  // Prints the first `limit` turns or cycles.
  Tracer(bool print, std::int64_t limit, std::function<void(std::int64_t)> after)
      : print_(print), limit_(limit), after_(std::move(after)) {}
  void Leg(const modes::LegCall& c) override { legs_.push_back(c); }
  void TurnEnd(std::int32_t Delay) override {
    if (print_ && count_ < limit_) {
      std::string line =
          "{\"turn\":" + std::to_string(count_) + ",\"Delay\":" + std::to_string(Delay);
      if (legs_.empty()) {
        // A turn without a leg prints null and leaves out X, Y, Steps and BackSize.
        line += ",\"leg\":null";
      } else {
        line += ',';
        line += LegFields(legs_.back());
      }
      line += ",\"PosX\":" + std::to_string(PosX) + ",\"PosY\":" + std::to_string(PosY) + "}\n";
      std::fputs(line.c_str(), stdout);
    }
    Next();
  }
  void CycleEnd(std::int32_t Delay) override {
    if (print_ && count_ < limit_) {
      std::string line = "{\"cycle\":" + std::to_string(count_) + ",\"cursor\":[" +
                         std::to_string(CursorSample.X) + "," + std::to_string(CursorSample.Y) +
                         "],\"Delay\":" + std::to_string(Delay) + ",\"legs\":[";
      for (std::size_t i = 0; i < legs_.size(); ++i) {
        if (i) line += ',';
        line += '{';
        line += LegFields(legs_[i]);
        line += '}';
      }
      line += "],\"PosX\":" + std::to_string(PosX) + ",\"PosY\":" + std::to_string(PosY) + "}\n";
      std::fputs(line.c_str(), stdout);
    }
    Next();
  }

 private:
  // `after_` gets the count of turns or cycles finished, 1 after the first, and is called whether
  // or not lines are printed, so wander's cursor move also works without --trace.
  void Next() {
    legs_.clear();
    ++count_;
    if (after_) after_(count_);
  }
  bool print_;
  std::int64_t limit_;
  std::function<void(std::int64_t)> after_;
  std::vector<modes::LegCall> legs_;
  std::int64_t count_ = 0;
};

// The saucer's colours, for the GIF's palette.
std::vector<platform::Pixel> SaucerColours() {
  // Every opaque pixel of every frame, repeats kept, so colours the saucer uses often weigh more
  // in the median cut; the top byte is masked off.
  TImageList list(nullptr);
  LoadPrismRight(list);
  std::vector<platform::Pixel> out;
  for (int k = 0; k < list.Count(); ++k)
    for (int y = 0; y < list.Height(); ++y)
      for (int x = 0; x < list.Width(); ++x)
        if (list.FrameOpaque(k, x, y)) out.push_back(list.FrameColour(k, x, y) & 0xFFFFFF);
  return out;
}

// The starting screen: its size, and its pixels painted on the desktop.
struct StartScreen {
  zazsim::Picture picture;
  int w = 1920, h = 1080;
};

// Size precedence: --screen, then the PNG's size, then 1920x1080. An unreadable PNG is a bad
// argument, status 2.
StartScreen ReadStartScreen(const Options& o) {
  StartScreen start;
  if (o.desktop != "builtin:pattern" && o.desktop != "builtin:desktop") {
    std::string error;
    if (!zazsim::ReadPng(o.desktop, start.picture, error))
      Bad("--desktop: cannot read '" + o.desktop + "': " + error);
  }
  if (o.screen) {
    start.w = o.screen->first, start.h = o.screen->second;
  } else if (!start.picture.pixels.empty()) {
    start.w = start.picture.width, start.h = start.picture.height;
  }
  return start;
}

void PaintStartScreen(const Options& o, const StartScreen& start, platform::sim::SimDesktop& desk) {
  const int w = start.w, h = start.h;
  const zazsim::Picture& picture = start.picture;
  if (o.desktop == "builtin:pattern") {
    desk.FillPattern();
  } else if (o.desktop == "builtin:desktop") {
    zazsim::DrawDesktop(desk.Pixels(), w, h);
  } else {
    // Only the overlap of picture and screen is copied; the rest keeps the desktop's own pixels.
    for (int y = 0; y < std::min(h, picture.height); ++y)
      for (int x = 0; x < std::min(w, picture.width); ++x)
        desk.Set(x, y, picture.pixels[std::size_t(y) * picture.width + x]);
  }
}

// The whole program; after the asked-for turns the cursor leaves its rest in the middle.
void FlyWander(const Options& o, harness::SimRun& run, int w, int h) {
  platform::sim::SimDesktop& desk = run.desk();
  // The cursor rests in the middle; `away` is 1000 pixels to its right, which may lie past the
  // screen's edge.
  const platform::CursorPoint home{w / 2, h / 2}, away{w / 2 + 1000, h / 2};
  desk.ScriptCursor(0, home);
  const std::int64_t turns = *o.turns;
  // After the last asked-for turn the cursor moves, so the next turn's exit watch ends the
  // program.
  Tracer tracer(o.trace, turns, [&](std::int64_t done) {
    if (done == turns) desk.SetCursor(away);
  });
  // With 0 turns the callback never fires, since its count starts at 1, so the start's pause moves
  // the cursor instead.
  if (turns == 0)  // the start's 200 ms pause is the last thing before the first turn
    desk.on_pause = [&](std::uint32_t ms) {
      if (ms == 200) desk.SetCursor(away);
    };
  // The observer is global; it is cleared after the run so nothing keeps a pointer to this local
  // tracer.
  modes::Observer = &tracer;
  run.RunProgram();
  modes::Observer = nullptr;
}

void FlyChase(const Options& o, harness::SimRun& run) {
  for (const auto& c : o.cursors) run.desk().ScriptCursor(c.at_ms, {c.x, c.y});
  // Prints at most the first 25 cycles.
  Tracer tracer(o.trace, 25, nullptr);
  modes::Observer = &tracer;
  TForm1& form = run.BuildForm();
  // Set after BuildForm, so it overrides the position InitPos chose.
  if (o.pos) PosX = o.pos->first, PosY = o.pos->second;
  run.Run([&] { form.Button3->Click(); });
  modes::Observer = nullptr;
}

// One leg; `leg_dump` is what the desktop's writes call during it. Returns what failed.
std::string FlyLeg(const Options& o, harness::SimRun& run, int w, int h,
                   std::function<void(const platform::ScreenRect&)>& leg_dump) {
  platform::sim::SimDesktop& desk = run.desk();
  std::string failure;
  // The leg's arguments are captured before the run, since the leg itself moves PosX and PosY; the
  // trace prints the starting values next to the final ones.
  TForm1& form = run.BuildForm();
  PosX = o.pos->first;
  PosY = o.pos->second;
  BackSize = *o.backsize;
  const std::int32_t X = PosX, Y = PosY, B = BackSize, S = *o.steps, D = o.delay.value_or(0);
  bool dumped = false;
  // `leg_dump` belongs to Run, which calls it from the desktop's on_write hook for each screen
  // write during the leg.
  if (o.dump_step)
    leg_dump = [&](const platform::ScreenRect& r) {
      // Step K's cell: the write made while K frames are done, a cell in size.
      if (dumped || sprite::LastLeg().frames != *o.dump_step ||
          r.Width() != form.PrismRight->Width() || r.Height() != form.PrismRight->Height())
        return;
      dumped = true;
      std::string error;
      if (!zazsim::WritePng(o.dump_step_file, w, h, desk.Pixels().data(), error))
        failure = "--dump-after-step: cannot write '" + o.dump_step_file + "': " + error;
    };
  run.Run([&] {
    if (o.leg == "MoveStop") form.MoveStop(form.PrismRight, X, Y, S, D);
    if (o.leg == "MoveRight") form.MoveRight(form.PrismRight, X, Y, S, D);
    if (o.leg == "MoveUp") form.MoveUp(form.PrismRight, X, Y, S, D);
    if (o.leg == "MoveLeft") form.MoveLeft(form.PrismRight, X, Y, S, D);
  });
  // Cleared before this function returns, as the lambda captures `dumped`, `failure` and `form` by
  // reference.
  leg_dump = nullptr;
  if (o.trace)
    std::printf("{%s,\"Delay\":%d,\"PosX\":%d,\"PosY\":%d,\"frames\":%lld,\"pauses\":%lld}\n",
                LegFields({o.leg.c_str(), X, Y, S, B, D}).c_str(), D, PosX, PosY,
                static_cast<long long>(sprite::LastLeg().frames),
                static_cast<long long>(sprite::LastLeg().pauses));
  // Reported only when nothing else failed first.
  if (o.dump_step && !dumped && failure.empty())
    failure = "--dump-after-step: step " + std::to_string(*o.dump_step) +
              " was never drawn (the leg drew " + std::to_string(sprite::LastLeg().frames) +
              " frames)";
  return failure;
}

// The GIF and the end's dump written; `failure` keeps the first thing that failed.
void WriteOutputs(const Options& o, zazsim::GifRecorder* gif, platform::sim::SimDesktop& desk,
                  int w, int h, std::string& failure) {
  // The GIF ends at the virtual time the run reached; the dump is still tried after a GIF failure,
  // but only the first failure is kept.
  if (gif) {
    std::string error;
    if (!gif->Finish(desk.Elapsed(), error) && failure.empty())
      failure = "--record: cannot write '" + o.record + "': " + error;
  }
  if (!o.dump.empty()) {
    std::string error;
    if (!zazsim::WritePng(o.dump, w, h, desk.Pixels().data(), error) && failure.empty())
      failure = "--dump: cannot write '" + o.dump + "': " + error;
  }
}

// Order matters: the screen is painted before the recorder is built, so its palette and first
// frame come from the starting screen. `gif` is declared after `run`, so it is destroyed first,
// while the pixels it refers to still exist.
int Run(const Options& o) {
  const StartScreen start = ReadStartScreen(o);
  const int w = start.w, h = start.h;
  harness::SimRun run(w, h);
  platform::sim::SimDesktop& desk = run.desk();
  // Nothing is kept per step or per turn: long runs stay flat in memory.
  desk.SetRecording(false);
  PaintStartScreen(o, start, desk);
  if (o.time) desk.SetTimeOfDay(*o.time);

  std::unique_ptr<zazsim::GifRecorder> gif;
  if (!o.record.empty()) {
    gif = std::make_unique<zazsim::GifRecorder>(desk.Pixels(), w, h, o.gif_scale, SaucerColours());
    std::string error;
    if (!gif->Open(o.record, error)) {
      std::fprintf(stderr, "zaz-sim: --record: cannot write '%s': %s\n", o.record.c_str(),
                   error.c_str());
      // Status 1, not 2: the arguments were fine, the file was not.
      return 1;
    }
  }
  std::function<void(const platform::ScreenRect&)> leg_dump;
  // Each screen write goes to the recorder, stamped with the current virtual time, and to the
  // leg's dump check while one is set.
  desk.on_write = [&](const platform::ScreenRect& r) {
    if (gif) gif->Changed(r, desk.Elapsed());
    if (leg_dump) leg_dump(r);
  };

  std::string failure;
  if (o.mode == "wander")
    FlyWander(o, run, w, h);
  else if (o.mode == "chase")
    FlyChase(o, run);
  else
    failure = FlyLeg(o, run, w, h, leg_dump);
  // The hooks capture locals of this function, so they are cleared before those go away.
  desk.on_write = nullptr;
  desk.on_pause = nullptr;

  WriteOutputs(o, gif.get(), desk, w, h, failure);
  // Traces are flushed before any error line, so stdout is complete when stderr reports.
  std::fflush(stdout);
  if (!failure.empty()) {
    std::fprintf(stderr, "zaz-sim: %s\n", failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Traces of long runs are written in large blocks.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  // Only bad arguments are caught here; Run reports its own failures with status 1.
  try {
    return Run(Parse(argc, argv));
  } catch (const BadArgument& e) {
    std::fprintf(stderr, "zaz-sim: %s\n", e.message.c_str());
    return 2;
  }
}
