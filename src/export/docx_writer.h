#pragma once

#include "common/zip_archive.h"
#include "export/page_anchors.h"
#include "model/project.h"

#include <QString>

#include <vector>

namespace ombrine {

// Writes the project as a Word document (.docx). The target is replaced
// atomically once the whole package is built; on failure it keeps its old
// bytes and no temporary file remains. Throws UserError. Works on the plain
// record only, so it may run on a worker thread. Objects placed on a page are
// anchored where `anchors` say (see page_anchors.h); without an entry they
// stay in their own paragraph.
void write_docx(const Project &project, const QString &path, const docx::PageAnchors &anchors = {});

namespace docx {

// The package entries in archive order (media, styles, numbering, settings,
// header, footer, document, relationships, content types).
std::vector<ZipWriteEntry> docx_parts(const Project &project);

} // namespace docx

} // namespace ombrine
