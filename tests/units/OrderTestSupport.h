// A scripted order and a fixture for the order base and stack tests: the
// order answers each Process call with the next scripted report (the last
// one repeats), records every phase it was called with and may run a call
// from inside its Process.
#pragma once

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "units/eActorParts.h"
#include "units/eOrderComplex.h"
#include "units/eOrderSingle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace OrderTest {

// What phases every scripted order saw, in call order, as "name:phase".
inline std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

class eScripted : public eSingleOrder
{
public:
    eScripted() = default;
    explicit eScripted(std::vector<int> reports, bool finish = false, std::string label = "s")
        : reports(std::move(reports)), finish(finish), label(std::move(label))
    {
    }
    const char* GetName() const override { return "eScripted"; }
    int Process(int phase) override
    {
        phases.push_back(phase);
        Trace().push_back(label + ":" + std::to_string(phase));
        if (phase == 0 && finish)
            SetFlag(FlagNeedsFinish, true);
        if (phase != 2 && call)
            std::exchange(call, {})();
        if (phase == 2)
            return Done;
        const int report = reports.empty() ? Done : reports[std::min(next, reports.size() - 1)];
        ++next;
        return report;
    }
    void Save(eSDLWriter& writer) const override
    {
        writer.WriteInteger(value);
        writer.WriteString(label);
    }
    void Load(eSDLReader& reader) override
    {
        value = reader.ReadInteger();
        label = reader.ReadString();
    }
    void DescribeDetails(std::string& text) const override { text += details; }
    void OnOwnerSet() override { ++ownerSets; }

    std::vector<int> reports;
    bool finish = false;
    std::string label = "s";
    int32_t value = 0;
    std::string details;
    std::function<void()> call;
    std::vector<int> phases;
    size_t next = 0;
    int ownerSets = 0;
};

// Registered under no name: never saved.
class eHidden : public eScripted
{
public:
    using eScripted::eScripted;
    const char* GetName() const override { return "eHidden"; }
};

struct eOwner : eOrdered
{
};

class OrderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eOrder::ResetRegistry();
        eOrder::Register(m_scripted, "eScripted", []() -> eOrder* { return new eScripted(); });
        eComplexOrder::RegisterClass();
        Trace().clear();
        XRnd::ResetAll();
        m_previous = XRnd::SetCurrent(&XRnd::synced);
        eQuantControl::Instance().SetQuantPeriod(20);
    }
    void TearDown() override
    {
        XRnd::SetCurrent(m_previous);
        eQuantControl::Instance().SetQuantPeriod(20);
        eOrder::ResetRegistry();
    }

    static std::string SaveText(const eOrder& order)
    {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            order.Save(writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }

private:
    eOrderRegistration m_scripted;
    XRnd* m_previous = nullptr;
};

} // namespace OrderTest
