// nv-drive: the program as its entry builds it, on the offscreen platform,
// driven by clicks on its buttons instead of a user, for the tests that run
// the whole program against the panel simulator (also killed half-way).
//
//   nv-drive --steps load,connect,update [--data-file PATH] [--password P]
//            [--decline-resume] [--delete-on-decline] [--log PATH]
//            [--screenshot PATH]
//
// The program's folder is the folder of this executable, as for the
// program. The clock runs NV_TIME_SCALE times faster than real time (the
// panel simulator is then started with the same --time-scale).
//
// Every question and message the program asks is answered as a user who
// wants the update would answer it and printed as "drive: prompt <text>";
// the Update result dialog is printed as "drive: result <text>"; each step
// as "drive: step <name>" before it starts; "drive: done" at the end.
#include "ProgramMain.h"
#include "SmallDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

void Say(const std::string& line)
{
    std::printf("drive: %s\n", line.c_str());
    std::fflush(stdout);
}

std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

struct DriveOptions {
    std::vector<std::string> steps;
    std::string dataFile, password, logPath, screenshot;
    bool declineResume = false;
    bool deleteOnDecline = false;
};

class DrivePrompts : public nv::QtPrompts {
public:
    DrivePrompts(const DriveOptions& o, nv::Program*& program) : o_(o), program_(program) {}

    nv::MsgAnswer MessageBox(const nv::MessageRequest& r) override
    {
        Say("prompt " + OneLine(r.text));
        const bool yesNo = r.buttons == nv::MsgButtons::YesNo || r.buttons == nv::MsgButtons::YesNoCancel;
        if (!yesNo)
            return nv::MsgAnswer::Ok;
        if (r.text.rfind("A devices for updating detect", 0) == 0)
            return o_.declineResume ? nv::MsgAnswer::No : nv::MsgAnswer::Yes;
        if (r.text.rfind("Delete 'Devices data' file?", 0) == 0)
            return o_.deleteOnDecline ? nv::MsgAnswer::Yes : nv::MsgAnswer::No;
        // No log file is saved and the program is not closed by a question.
        if (r.text.find("Save Log") != std::string::npos || r.text.rfind("Close application", 0) == 0)
            return nv::MsgAnswer::No;
        // A user who wants the update goes on, but not for ever.
        return ++asked_[r.text] <= kMaxYes ? nv::MsgAnswer::Yes : nv::MsgAnswer::No;
    }
    std::optional<std::string> OpenFile(const nv::FileDialogRequest&) override
    {
        Say("prompt open file");
        if (o_.dataFile.empty())
            return std::nullopt;
        return o_.dataFile;
    }
    std::optional<std::string> SaveFile(const nv::FileDialogRequest&) override { return std::nullopt; }
    nv::DialogResult ShowModal(const std::string& name) override
    {
        if (name == "TFormUpdateErr" && program_) {
            result_ = nv::UpdateResultActivate(*program_);
            Say("result " + result_);
            return nv::DialogResult::Ok;
        }
        if (name == "TFormPassword") {
            // The real dialog and its logic, with the password typed in.
            QDialog* d = Dialog(name);
            if (!d || o_.password.empty())
                return nv::DialogResult::Cancel;
            d->show();
            if (auto* edit = d->findChild<QLineEdit*>("EditPassword"))
                edit->setText(QString::fromStdString(o_.password));
            if (auto* ok = d->findChild<QAbstractButton*>("BitBtnEnter"))
                ok->click();
            const bool accepted = d->result() == QDialog::Accepted;
            d->hide();
            Say(std::string("prompt entry password ") + (accepted ? "accepted" : "refused"));
            return accepted ? nv::DialogResult::Ok : nv::DialogResult::Cancel;
        }
        if (name != "TFormLogo")
            Say("prompt dialog " + name);
        return nv::DialogResult::Cancel;
    }
    const std::string& Result() const { return result_; }

private:
    static constexpr int kMaxYes = 3;
    std::map<std::string, int> asked_;
    const DriveOptions& o_;
    nv::Program*& program_;
    std::string result_;
};

bool Click(QWidget* form, const char* name)
{
    auto* b = form->findChild<QAbstractButton*>(name);
    if (!b || !b->isEnabled()) {
        Say(std::string("not enabled ") + name);
        return false;
    }
    b->click();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    DriveOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--steps" && hasValue) {
            std::stringstream ss(argv[++i]);
            for (std::string s; std::getline(ss, s, ',');)
                o.steps.push_back(s);
        } else if (a == "--data-file" && hasValue)
            o.dataFile = argv[++i];
        else if (a == "--password" && hasValue)
            o.password = argv[++i];
        else if (a == "--log" && hasValue)
            o.logPath = argv[++i];
        else if (a == "--screenshot" && hasValue)
            o.screenshot = argv[++i];
        else if (a == "--decline-resume")
            o.declineResume = true;
        else if (a == "--delete-on-decline")
            o.deleteOnDecline = true;
        else {
            std::fprintf(stderr, "usage: nv-drive --steps load,connect,update [--data-file PATH] [--password P]\n"
                                 "                [--decline-resume] [--delete-on-decline] [--log PATH]\n"
                                 "                [--screenshot PATH]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(nv::AppTitle);

    const char* scaleText = std::getenv("NV_TIME_SCALE");
    const double scale = scaleText ? std::atof(scaleText) : 1.0;
    std::unique_ptr<nv::Clock> clock;
    if (scale > 0 && scale != 1.0)
        clock = std::make_unique<nv::ScaledClock>(scale);
    else
        clock = std::make_unique<nv::SystemClock>();

    nv::Program* program = nullptr;
    DrivePrompts prompts(o, program);
    nv::ProgramMainOptions options;
    options.exeDir = QCoreApplication::applicationDirPath().toStdString();
    options.centre = false;
    options.started = [&](nv::Program& p, nv::Windows& w) {
        program = &p;
        QTimer::singleShot(0, w.Form1, [&p, &w, &o, &prompts] {
            w.Form1->FormActivate();
            for (const auto& step : o.steps) {
                Say("step " + step);
                if (step == "load")
                    Click(w.Form1, "BitBtnLoad");
                else if (step == "connect")
                    Click(w.Form1, "BitBtnConnect");
                else if (step == "update") {
                    // A resumed session has run its update within Connect;
                    // and a user does not update a panel whose ticked
                    // devices all run their target versions already.
                    if (!prompts.Result().empty())
                        continue;
                    bool needed = false;
                    for (int i = 0; i < nv::kDeviceSlots; ++i) {
                        const auto& row = p.view.Row(i);
                        needed = needed || (row.ticked && row.currentSV != row.targetSV);
                    }
                    if (needed)
                        Click(w.Form1, "BitBtnUpdate");
                    else
                        Say("nothing to update");
                } else
                    Say("unknown step " + step);
            }
            if (!o.logPath.empty()) {
                std::ofstream out(o.logPath);
                for (const auto& line : p.view.LogLines())
                    out << line << "\n";
            }
            // The window as the steps left it, for a look.
            if (!o.screenshot.empty())
                w.Form1->grab().save(QString::fromStdString(o.screenshot));
            Say("done");
            QCoreApplication::exit(0);
        });
    };
    return nv::RunProgramMain(app, *clock, prompts, options);
}
