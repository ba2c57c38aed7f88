/*
 * Keeps each item of a vector in a file of its own below a folder, with the item's name as the
 * relative path. LoadAll rebuilds the vector from the files found; SaveAll deletes the files of
 * vanished names and then writes the items. The two meet in knownNames, the names as of the last
 * attach, full load or save, so Attach has to come before either. The vector is only pointed to,
 * not owned.
 */
#include "data/eDDAVectorFolder.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDASDLBridge.h"
#include "data/eDDAService.h"
#include "data/eDDAVector.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"

namespace DDA {

namespace {
const char* const DefaultBlockWord = "vector_item";

// Item names become file paths below the folder: a name typed in the editor
// must not reach outside it, by the rule the resource names keep (a name it
// refuses would end the save with a fatal error half-way).
bool StaysInFolder(const std::string& name)
{
    // An empty name would give a file called by the extension alone.
    if (name.empty() || name.find('\\') != std::string::npos)
        return false;
    return IO::IsInsideFolder(name);
}

std::string Lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}
} // namespace

eVectorFolderSerializer::eVectorFolderSerializer() : extension(".set") {}

std::string eVectorFolderSerializer::Folder() const
{
    std::string normal = folder;
    IO::NormalizePath(normal);
    // LoadFile relies on this slash when it compares prefixes: without it "data/sets" would also
    // match "data/setsold/x". An empty folder stays empty.
    if (!normal.empty() && normal.back() != '/')
        normal += '/';
    return normal;
}

std::string eVectorFolderSerializer::ItemPath(const std::string& name) const
{
    std::string item = name;
    IO::NormalizePath(item);
    std::string ext = extension;
    IO::NormalizePath(ext);
    return Folder() + item + ext;
}

void eVectorFolderSerializer::Attach(eGenericVector& served)
{
    vector = &served;
    // Items present at this point count as known, so their files are deleted if they are gone by
    // the next save.
    RememberNames(knownNames);
}

void eVectorFolderSerializer::RememberNames(std::vector<eInlineString>& list) const
{
    list.clear();
    if (!vector)
        return;
    for (size_t i = 0; i < vector->Size(); ++i)
        list.emplace_back(vector->ItemName(vector->At(i)).c_str());
}

void eVectorFolderSerializer::LoadAll()
{
    if (!vector)
        return;
    vector->Clear();
    // The list is taken first: loading may register names of its own.
    std::vector<std::string> files;
    for (IO::eFileFinder finder(Folder(), extension); finder.IsFound(); finder.Next())
        files.push_back(finder.GetName());
    for (const std::string& file : files)
        LoadFile(file);
    RememberNames(knownNames);
}

void eVectorFolderSerializer::LoadFile(const std::string& path)
{
    if (!vector)
        return;
    eSDLReader reader(path);
    reader.ReadBlockStart();
    std::string word;
    int kind = TextIO::ReadToken(reader, &word);
    if (kind != TextIO::TokenIdentifier && kind != TextIO::TokenKeyword)
        reader.RaiseError(__FILE__, __LINE__, "Identifier expected!");
    word = Lowered(word);
    // Compared without regard to ASCII case. With an empty signature each identifier or keyword is
    // accepted. The check comes before CreateItem, so a file of another kind adds no item.
    if (!signature.empty() && word != Lowered(signature))
        reader.RaiseError(__FILE__, __LINE__, "Wrong file signature");

    std::string name = IO::SplitPath(path, IO::SPLIT_WITHOUT_EXTENSION);
    IO::NormalizePath(name);
    const std::string root = Folder();
    if (name.compare(0, root.size(), root) != 0)
        RAISE_FATAL(Core::format("Cannot trim root \"%s\" from path \"%s\"") % root % name);
    // With root "data/sets/", the file "data/sets/a/b.set" gives the item name "a/b".
    IO::TrimRoot(name, root);

    eServer* item = vector->CreateItem(name.c_str());
    if (!item)
        RAISE_FATAL(Core::format("Cannot create item \"%1%\" of %2%") % name % path);
    vector->Append(item);
    Load(*item, reader);
    // Loading may have set the mark, yet the item now equals its file.
    vector->SetItemModified(item, false);
    reader.ReadBlockEnd();
}

void eVectorFolderSerializer::ReloadItem(const std::string& name)
{
    if (!vector)
        return;
    int index = vector->FindItem(eInlineString(name.c_str()));
    // The old item goes first because LoadFile always appends. A reloaded item therefore moves to
    // the end of the vector.
    if (index >= 0) {
        vector->DeleteItem(vector->At(size_t(index)));
        vector->items->erase(vector->items->begin() + index);
    }
    LoadFile(ItemPath(name));
}

bool eVectorFolderSerializer::SaveAll(bool onlyModified)
{
    if (!vector)
        return true;
    // A renamed item is missing under its old name, so that file is deleted here; Rename has
    // marked the item modified, so the loop below writes the new file even with onlyModified.
    for (const eInlineString& known : knownNames) {
        if (vector->FindItem(known) == -1 && StaysInFolder(known.c_str()))
            IO::System::Delete(ItemPath(known.c_str()));
    }
    RememberNames(knownNames);

    bool allWritten = true;
    const std::string word = signature.empty() ? DefaultBlockWord : signature;
    for (size_t i = 0; i < vector->Size(); ++i) {
        eServer* item = vector->At(i);
        if (onlyModified && !vector->IsItemModified(item))
            continue;
        const std::string name = vector->ItemName(item);
        if (!StaysInFolder(name)) {
            Core::LogWarning(__FILE__, __LINE__,
                Core::format("Item \"%1%\" not saved: its name leaves the folder \"%2%\"") % name % Folder());
            allWritten = false;
            continue;
        }
        const std::string path = ItemPath(name);
        // A name such as "a/b" needs the subfolder "a" before the writer opens its file.
        IO::System::CreatePath(IO::SplitPath(IO::ExpandPath(path), IO::SPLIT_FOLDER));
        eSDLWriter writer(path);
        TextIO::WritePunct(writer, TextIO::TokenBlockStart);
        TextIO::WriteWord(writer, word.c_str());
        // Qualified because the member SaveAll would otherwise hide the function of the namespace.
        DDA::SaveAll(*item, writer);
        TextIO::WritePunct(writer, TextIO::TokenBlockEnd);
        TextIO::SetLineBreak(writer);
        if (!writer.Close())
            allWritten = false;
    }
    // Deleting the last file of a subfolder can leave it empty, so this comes after the deletions
    // and writes.
    IO::System::RemoveEmptyFolders(IO::ExpandPath(Folder()));
    ClearModified(*vector);
    return allWritten;
}

} // namespace DDA
