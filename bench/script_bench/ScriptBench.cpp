// The mission script's two hot paths against outside references.
//
// Threads: 10,000 threads of one function (a loop of five iterations, each
// a 0.1 s delay and an increment of a variable) spawned and stepped quant
// by quant (20 ms) until all have ended, against 10,000 Lua 5.4 coroutines
// of the same loop, each resumed every quant and yielding until its
// deadline, the variable a Lua global.
//
// Conditions: 1,000 conditions of ten terms, each with an expression over
// the ten numbers drawn once from a fixed seed, evaluated in turn, against
// muparser evaluating the same expressions (compiled once, as it keeps
// them) over ten variables.
//
// Ratios measured: threads about 0.9 to 1.1, conditions about 1.15 to 1.25.
// Where the difference goes: a thread step looks each statement's data up
// in its executer's map (the delay's timer, the loop's count) and the
// increment resolves its operand texts; a coroutine resumes into code that
// keeps its state in locals. A condition runs the steps its expression was
// read into once (four kinds of step, negation and and/or folded into
// them), checks at each evaluation that the text and the terms are the ones
// it read, and tests each term through a virtual call behind a per-term
// evaluation stamp (nothing is cleared between evaluations).
#include "bench/RatioReporter.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eQuantControl.h"
#include "core/eTag.h"
#include "data/eDDABinders.h"
#include "data/eSDLReader.h"
#include "script/commands/eConditionTerms.h"
#include "script/commands/eHelperCondition.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperThreadExec.h"
#include "script/mission/eHelperTrigger.h"
#include "script/mission/eHelperVar.h"

#include <lua.hpp>
#include <muParser.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kThreads = 10000;
constexpr int kConditions = 1000;
constexpr int kTerms = 10;
constexpr int32_t kQuantMs = 20;

bool g_registered = false;

void Register()
{
    if (g_registered)
        return;
    Velmorand::RunStartupRegistrations();
    g_registered = true;
}

// ---- threads ----------------------------------------------------------------

class eThreads
{
public:
    eThreads()
    {
        Register();
        eSDLReader reader(eSDLSource{"{vars {\"n\"}} {functions {\"waves\" {loop 5 {delay {time 0.1}}"
                                     " {set_i {var \"n$\"} {op \"+\"} {value 1}}}}}"});
        Helper::ReadSections(reader);
        function = Helper::Functions().Find(eTag("waves"));
    }
    ~eThreads()
    {
        Helper::Threads().Clear();
        eEventMessage(Helper::kEventSceneDestroyed).Send();
    }
    int Run()
    {
        eQuantControl& control = eQuantControl::Instance();
        control.SetGameTime(1000);
        Helper::Vars().FindByName("n")->value = 0;
        for (int i = 0; i < kThreads; ++i)
            function->Run(Helper::eScriptContext());
        while (!Helper::Threads().Executers().empty()) {
            control.SetGameTime(control.GetGameTime() + kQuantMs);
            Helper::Threads().StepAll();
        }
        return Helper::Vars().FindByName("n")->value;
    }
    Helper::C_Function* function = nullptr;
};

const char kLua[] = R"(
n = 0
now = 0
local function waves()
  for i = 1, 5 do
    local due = now + 100
    while now < due do coroutine.yield() end
    n = n + 1
  end
end
function run(count)
  n = 0
  now = 1000
  local threads = {}
  for i = 1, count do
    local co = coroutine.create(waves)
    coroutine.resume(co)
    threads[#threads + 1] = co
  end
  while #threads > 0 do
    now = now + 20
    local kept = {}
    for i = 1, #threads do
      local co = threads[i]
      coroutine.resume(co)
      if coroutine.status(co) ~= "dead" then kept[#kept + 1] = co end
    end
    threads = kept
  end
  return n
end
)";

class eLuaThreads
{
public:
    eLuaThreads() : state(luaL_newstate())
    {
        luaL_openlibs(state);
        if (luaL_dostring(state, kLua) != LUA_OK)
            std::fprintf(stderr, "lua: %s\n", lua_tostring(state, -1));
    }
    ~eLuaThreads() { lua_close(state); }
    int Run()
    {
        lua_getglobal(state, "run");
        lua_pushinteger(state, kThreads);
        lua_call(state, 1, 1);
        const int n = int(lua_tointeger(state, -1));
        lua_pop(state, 1);
        return n;
    }
    lua_State* state;
};

void BM_Threads(benchmark::State& state)
{
    eThreads ours;
    eLuaThreads lua;
    int a = 0, b = 0;
    Bench::TimeInTurn(state, 0, 1, [&] { a = ours.Run(); }, [&] { b = lua.Run(); });
    if (a != kThreads * 5 || b != kThreads * 5)
        state.SkipWithError("the two sides counted differently");
}

// ---- conditions -------------------------------------------------------------------

// A term with a fixed answer.
class eFixedTerm : public Helper::eTerm
{
public:
    const char* GetName() const override { return "fixed"; }
    bool Evaluate(Helper::eScriptContext&) override { return answer; }
    bool answer = false;
};

struct eExpression
{
    std::string ours;     // our operators, grouping from the right
    std::string muparser; // the same with the grouping spelled out
};

// A random expression over the ten terms: n1 op (n2 op (... n10)), some
// terms negated and some pairs parenthesised.
eExpression MakeExpression(std::mt19937& random)
{
    std::vector<int> order(kTerms);
    for (int i = 0; i < kTerms; ++i)
        order[size_t(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), random);
    eExpression e;
    int open = 0;
    for (int i = 0; i < kTerms; ++i) {
        const bool negate = random() % 4 == 0;
        const std::string number = std::to_string(order[size_t(i)]);
        e.ours += (negate ? "!" : "") + number;
        e.muparser += std::string(negate ? "!" : "") + "t" + number;
        if (i + 1 < kTerms) {
            const bool conjunction = random() % 2 == 0;
            e.ours += conjunction ? " & " : " | ";
            e.muparser += conjunction ? " && (" : " || (";
            ++open;
        }
    }
    e.muparser += std::string(size_t(open), ')');
    return e;
}

double Not(double v)
{
    return v == 0.0 ? 1.0 : 0.0;
}

class eConditions
{
public:
    eConditions()
    {
        Register();
        std::mt19937 random(12345);
        for (int t = 0; t < kTerms; ++t)
            values[t] = double(random() % 2);
        for (int c = 0; c < kConditions; ++c) {
            const eExpression e = MakeExpression(random);
            auto condition = std::make_unique<Helper::eCondition>();
            for (int t = 0; t < kTerms; ++t) {
                eFixedTerm* term = new eFixedTerm();
                term->number = int16_t(t + 1);
                term->answer = values[t] != 0.0;
                condition->terms.Append(term);
            }
            condition->type = Helper::eCondition::TypeExpression;
            condition->expression = e.ours;
            ours.push_back(std::move(condition));
            auto parser = std::make_unique<mu::Parser>();
            parser->DefineInfixOprt("!", &Not);
            for (int t = 0; t < kTerms; ++t)
                parser->DefineVar("t" + std::to_string(t + 1), &values[t]);
            parser->SetExpr(e.muparser);
            parsers.push_back(std::move(parser));
        }
    }
    int RunOurs()
    {
        int trues = 0;
        for (const auto& condition : ours)
            trues += condition->Evaluate();
        return trues;
    }
    int RunMuparser()
    {
        int trues = 0;
        for (const auto& parser : parsers)
            trues += parser->Eval() != 0.0;
        return trues;
    }
    double values[kTerms] = {};
    std::vector<std::unique_ptr<Helper::eCondition>> ours;
    std::vector<std::unique_ptr<mu::Parser>> parsers;
};

void BM_Conditions(benchmark::State& state)
{
    eConditions conditions;
    int a = 0, b = 0;
    Bench::TimeInTurn(state, 2, 5, [&] { a = conditions.RunOurs(); }, [&] { b = conditions.RunMuparser(); });
    if (a != b)
        state.SkipWithError("the two sides answered differently");
    state.counters["true"] = double(a);
}

BENCHMARK(BM_Threads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conditions)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(argc, argv, {},
                                            {{"script_threads_vs_lua_coroutines", "BM_Threads", "reference_over_ours"},
                                             {"script_conditions_vs_muparser", "BM_Conditions", "reference_over_ours"}});
    if (g_registered)
        Velmorand::RunStartupReleases();
    return result;
}
