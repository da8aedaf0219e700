#pragma once

#include <QStringList>

namespace ombrine {

// `ombrine-write --templates`: one line per template, "<id>\t<category>\t<name>",
// the built-in ones in gallery order, then the personal ones.
int run_list_templates(const QStringList &arguments);

// `ombrine-write --new-from-template ID OUT`: a new document from a built-in
// id or "user:" + UUID, written as .omd, .docx or .pdf.
int run_new_from_template(const QStringList &arguments);

} // namespace ombrine
