// Pictures for the tool faces add-ins ask for by number or by file name.
#pragma once

#include <QIcon>
#include <QString>
#include <filesystem>

namespace sheet {

// A face file beside the add-in wins; else our drawing for a known face
// ("download.bmp") or tool id (194 compose, 206 run a query, 172 options);
// else a plain numbered button.
QIcon ToolIcon(int toolId, const QString& face, const std::filesystem::path& addInFolder);

}  // namespace sheet
