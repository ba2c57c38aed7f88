// Reflected vectors kept one file an item under a folder of the resource
// tree: every "<folder><item name>.set" holds one item as a block
// "{<signature> ...entries...}". An item whose name holds "/" lives in a
// subfolder. Loading replaces the vector's items by the folder's files in
// repository key order; saving writes each item's file through the writer's
// replace-when-complete rule and deletes the files of items removed since the
// last load or save. The serializer does not own the vector. Main thread only.
#pragma once

#include "data/eDDAString.h"

#include <string>
#include <vector>

namespace DDA {

class eGenericVector;

class eVectorFolderSerializer
{
public:
    eVectorFolderSerializer();

    // Records the vector's current item names as the known ones.
    void Attach(eGenericVector& vector);
    void LoadAll();
    void LoadFile(const std::string& path);
    void ReloadItem(const std::string& name);
    // False when a file could not be written (each failure is reported). An
    // item whose name would lead outside the folder is not written.
    bool SaveAll(bool onlyModified);
    void RememberNames(std::vector<eInlineString>& list) const;

    // Resource path of the folder with its trailing "/"; normalised on use.
    std::string folder;
    std::string extension;
    // Empty: any block word is accepted, and "vector_item" is written.
    std::string signature;
    eGenericVector* vector = nullptr;
    std::vector<eInlineString> knownNames;

private:
    std::string Folder() const;
    std::string ItemPath(const std::string& name) const;
};

} // namespace DDA
