// `virkctl call` reaches every driver method: the table matches the interface header method for
// method, and every method can be called by name and answers as the driver documents for a
// camera that is not there.
#include "tools/virkctl/MethodTable.h"
#include "tests/virkctl/VirkctlRun.h"
#include "vidhost/IKyDrv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace virkctl::test {
namespace {

// id -> name, read from the interface header itself: every "/* N */ virtual HRESULT NAME(".
std::map<int, std::string> interfaceMethods() {
    std::ifstream in(IKYDRV_HEADER);
    std::map<int, std::string> methods;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string open, number, close, isVirtual, type, declarator;
        words >> open >> number >> close >> isVirtual >> type >> declarator;
        if (open != "/*" || close != "*/" || isVirtual != "virtual" || type != "HRESULT") {
            continue;
        }
        methods[std::stoi(number)] = declarator.substr(0, declarator.find('('));
    }
    return methods;
}

TEST(VirkctlMethodTable, MatchesTheInterfaceHeaderMethodForMethod) {
    const std::map<int, std::string> expected = interfaceMethods();
    ASSERT_EQ(expected.size(), 89u);
    ASSERT_EQ(methodTable().size(), expected.size());
    for (const MethodSpec& method : methodTable()) {
        ASSERT_EQ(expected.count(method.id), 1u) << method.name;
        EXPECT_EQ(method.name, expected.at(method.id));
        EXPECT_EQ(findMethod(method.name), &method);
        EXPECT_EQ(findMethod(method.name.substr(5)), &method) << "short name of " << method.name;
        EXPECT_EQ(findMethod(std::to_string(method.id)), &method);
    }
    EXPECT_EQ(findMethod("virk_getfps"), findMethod("VIRK_GetFps"));
    EXPECT_EQ(findMethod("NoSuchMethod"), nullptr);
}

TEST(VirkctlMethodTable, TheBinaryListsEveryMethod) {
    TestEnvironment environment;
    const RunResult run = runVirkctl({"call", "--list", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json methods = run.json()["methods"];
    const std::map<int, std::string> expected = interfaceMethods();
    ASSERT_EQ(methods.size(), expected.size());
    for (const auto& method : methods) {
        EXPECT_EQ(method["name"].get<std::string>(), expected.at(method["id"].get<int>()));
    }
}

// Every method called by name for camera id 31, where no camera is: each answers with the
// value the driver documents for a camera that cannot be opened.
TEST(VirkctlMethodTable, EveryMethodIsCalledWithItsArguments) {
    TestEnvironment environment; // an empty camera folder: no camera at all
    const std::string inputFile = environment.file("input.bin").string();
    std::ofstream(inputFile, std::ios::binary) << std::string(64, '\x5A');

    const std::set<int> notImplemented = {41, 42, 43, 44, 45};
    // Methods that leave p_nStatus alone: GetShutter, GetCurrentFrame, GetLastErrorString,
    // GetSaveFileStatus and the ones not implemented.
    const std::set<int> statusNotWritten = {8, 41, 42, 43, 44, 45, 46, 49, 62};

    const auto driver = vidhost::createKyDrv();
    ASSERT_NE(driver, nullptr);
    driver->VIRK_InitSys();
    for (const MethodSpec& method : methodTable()) {
        SCOPED_TRACE(method.name);
        std::vector<std::string> words;
        for (const ParamSpec& param : method.params) {
            switch (param.kind) {
            case ParamKind::Value:
            case ParamKind::InOut:
                words.push_back(param.name == "nCamId" ? "31" : param.name.starts_with("nSize") ? "16" : "0");
                break;
            case ParamKind::BytesIn:
                words.push_back(inputFile);
                break;
            case ParamKind::DateIn:
                words.push_back("2026,12,0,13");
                break;
            case ParamKind::TextIn:
                words.push_back(environment.file("never-written.kyf").string());
                break;
            default:
                break;
            }
        }
        if (method.name == "VIRK_Reboot") {
            continue; // returns nothing and has nothing to check without a camera
        }
        const nlohmann::ordered_json result = callMethod(*driver, method, words, "", nullptr);
        const vidhost::HRESULT hr = result["hresult"].get<vidhost::HRESULT>();
        if (notImplemented.count(method.id) != 0) {
            EXPECT_EQ(hr, vidhost::E_NOTIMPL);
        } else if (method.name == "VIRK_InitSys") {
            EXPECT_EQ(hr, vidhost::S_FALSE);
        } else {
            EXPECT_EQ(hr, vidhost::S_OK);
        }
        if (method.name == "VIRK_GetAvailableCameras") {
            EXPECT_EQ(result["p_nStatus"], 0);
            EXPECT_EQ(result["out"]["p_aCameraIds"], nlohmann::ordered_json(std::vector<int>(16, -1)));
        } else if (statusNotWritten.count(method.id) != 0) {
            EXPECT_EQ(result["p_nStatus"], "not written");
        } else if (method.takesCamera()) {
            EXPECT_EQ(result["p_nStatus"], -1);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(environment.file("never-written.kyf")));
}

// Integer words must fit the parameter's own type: a signed 32-bit value is not taken modulo
// 2^32, and an unsigned one is never negative. The limits themselves pass through.
TEST(VirkctlMethodTable, IntegersOutsideTheParameterTypeAreRefused) {
    TestEnvironment environment; // no camera: an accepted call answers "no camera" and succeeds
    struct Case {
        std::vector<std::string> words;
        std::string refusal; // empty: accepted
    };
    const std::string signedRange = "expected a 32-bit integer from -2147483648 to 2147483647";
    const std::string unsignedRange = "expected an unsigned 32-bit integer from 0 to 4294967295";
    const Case cases[] = {
        {{"SetFps", "31", "0", "2147483648"}, signedRange},
        {{"SetFps", "31", "0", "4294967295"}, signedRange},
        {{"SetFps", "31", "0", "0x80000000"}, signedRange},
        {{"SetFps", "31", "0", "0xFFFFFFFF"}, signedRange},
        {{"SetFps", "31", "0", "-2147483649"}, signedRange},
        {{"SetFps", "4294967295", "0", "1000"}, signedRange},
        {{"TestHardware", "31", "0", "2147483648", "0", "0", "0"}, signedRange},
        {{"SetNotify", "4294967296"}, unsignedRange},
        {{"SetNotify", "-1"}, unsignedRange},
        {{"SetFps", "31", "0", "2147483647"}, ""},
        {{"SetFps", "31", "0", "-2147483648"}, ""},
        {{"SetFps", "31", "0", "0x7FFFFFFF"}, ""},
        {{"SetNotify", "4294967295"}, ""},
        {{"SetNotify", "0"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"call"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        args.push_back("--json");
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult run = runVirkctl(args);
        if (c.refusal.empty()) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.oneLineError()) << run.err;
        EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out; // refused before the driver was called
    }
}

} // namespace
} // namespace virkctl::test
