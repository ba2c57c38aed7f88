// The command panel's item options: a named list in which names may repeat.
#include "profile/ePanelItemsOptions.h"

#include "data/eDDABrowseItems.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sends a list through reading, saving and reading again to show that repeated names survive. The
// list describes itself inside one named section, and that single description serves both the
// reader and the writer.
struct eSettingsSection : DDA::eServer
{
    GameControl::PanelControl::eItemsOptions front;
    void Describe() override
    {
        if (DDA::Section("panel_control_front")) {
            front.Describe();
            DDA::EndSection();
        }
    }
};

// Joins the names in list order, so one comparison covers count, order and repeats.
std::string Names(const GameControl::PanelControl::eItemsOptions& list)
{
    std::string text;
    for (size_t i = 0; i < list.Size(); ++i)
        text += (i ? "," : "") + list.ItemName(list.At(i));
    return text;
}

} // namespace

TEST(PanelItemsOptions, EveryRecordReadIsAppended)
{
    DDA::ResetTypeRegistry();
    DDA::RegisterDataTypes();
    DDA::ResetChoiceProviders();
    eSettingsSection settings;
    {
        eSDLReader reader(eSDLSource{"{panel_control_front {\"Move\"} {\"empty\"} {\"empty\"}}"});
        DDA::Load(settings, reader);
    }
    // "Move" comes back in small letters, and the second "empty" is a new entry, not an update of
    // the first.
    EXPECT_EQ(Names(settings.front), "move,empty,empty");

    IO::eMemoryStream stream(256);
    {
        eSDLWriter writer(stream);
        DDA::SaveAll(settings, writer);
        // Closed before the stream is read, so that the text taken below is complete.
        writer.Close();
    }
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    // A fresh record: since reading appends, loading into the first one would add to its entries.
    eSettingsSection loaded;
    eSDLReader reader(eSDLSource{text});
    DDA::Load(loaded, reader);
    EXPECT_EQ(Names(loaded.front), "move,empty,empty");
}
