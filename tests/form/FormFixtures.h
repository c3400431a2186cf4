// What the window's tests share whatever runs them (GoogleTest or Qt Test):
// the state the user sees, to compare before and after an action, and the
// placeholders in expected texts (Placeholders.h).
#pragma once

#include "Placeholders.h"
#include "Testing.h"
#include "ZIPNOLVForm.h"

#include <ostream>
#include <string>
#include <vector>

// The fields, check boxes and page that the user sees.
struct FormState {
    std::vector<std::string> texts;
    bool toFloppy, fromFloppy;
    int page;
    bool operator==(const FormState &) const = default;
    friend std::ostream &operator<<(std::ostream &out, const FormState &s)
    {
        for (const std::string &text : s.texts)
            out << '"' << text << "\" ";
        return out << s.toFloppy << s.fromFloppy << " page " << s.page;
    }
};

inline FormState StateOf(const TFormZip &form)
{
    return {{form.EditFileToZip.Text(), form.EditZipFileName.Text(), form.EditFileToUnZip.Text(),
             form.EditFileUnzip.Text()},
            form.CBToFloppy.Checked(),
            form.CBFromFloppy.Checked(),
            toolkit::testing::CurrentPage(form)};
}
