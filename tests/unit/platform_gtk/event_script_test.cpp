// Event scripts evaluated by JavaScriptCore: hostile payloads arrive as the
// values they encode and never run as code or end the script early.
#include "platform/gtk/event_script.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <nlohmann/json.hpp>
#include <string>

namespace pelta::platform::gtk {
namespace {

// A page whose emitter records what it receives; `ran` would be set by an
// injected statement.
class JsPage {
 public:
  // A bare JavaScriptCore context has no `window`, so the constructor builds the one the event
  // script touches. Top-level `var` makes `window` and `ran` globals that later Eval calls still
  // see.
  JsPage() : context_(jsc_context_new()) {
    Eval(
        "var window={__pelta:{emit:function(n,p){window.got.push([n,p]);}},got:[]};"
        "var ran=false;");
  }
  ~JsPage() { g_object_unref(context_); }

  // Gives the script's final value as JSON text, or "exception: " plus the message when it threw.
  std::string Eval(const std::string& script) {
    JSCValue* value =
        jsc_context_evaluate(context_, script.c_str(), static_cast<gssize>(script.size()));
    JSCException* exception = jsc_context_get_exception(context_);
    std::string out;
    if (exception) {
      out = std::string("exception: ") + jsc_exception_get_message(exception);
      // The context keeps an exception until it is cleared; a later Eval would report this one
      // again.
      jsc_context_clear_exception(context_);
    } else {
      char* text = jsc_value_to_json(value, 0);
      // A value with no JSON form, such as undefined, comes back as null text.
      out = text ? text : "undefined";
      g_free(text);
    }
    g_object_unref(value);
    return out;
  }

  // What the emitter got, as JSON: [[name, payload], …].
  nlohmann::json Received() { return nlohmann::json::parse(Eval("window.got")); }

 private:
  JSCContext* context_;
};

struct HostileCase {
  std::string name;
  std::string payload_json;
  nlohmann::json expected;
};

TEST(EventScriptTest, HostilePayloadsArriveAsTheirValues) {
  // U+2028 and U+2029 may stand raw in a JSON string, but older JavaScript ends a line at them,
  // which would break a string literal.
  const std::string separators = "\xE2\x80\xA8 and \xE2\x80\xA9";
  // Payloads that do not parse as one JSON value are expected as null. In the invalid UTF-8 case
  // C3 wants a continuation byte and 28 is none, so C3 becomes U+FFFD and "(" survives; FF becomes
  // a second U+FFFD.
  const std::vector<HostileCase> cases = {
      {"null", "null", nullptr},
      {"object", R"({"a":[1,2.5,true],"b":"x"})", {{"a", {1, 2.5, true}}, {"b", "x"}}},
      {"quotes", R"("\");ran=true;//")", "\");ran=true;//"},
      {"backslash at end", R"("a\\")", "a\\"},
      {"script end", R"("</script><script>ran=true</script>")",
       "</script><script>ran=true</script>"},
      {"comment start", R"("<!--")", "<!--"},
      {"line separators", "\"" + separators + "\"", separators},
      {"invalid utf-8", "\"a\xC3\x28z\xFF\"", "a\xEF\xBF\xBD(z\xEF\xBF\xBD"},
      {"not json", ");ran=true;(", nullptr},
      {"two values", "1 2", nullptr},
      {"empty", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JsPage page;
    const std::string script = event_script("history-changed", c.payload_json);
    EXPECT_EQ(script.find("</"), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(script.find("\xE2\x80\xA9"), std::string::npos);
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and pass.
    for (unsigned char byte : script) EXPECT_LT(byte, 0x80);
    EXPECT_EQ(page.Eval(script).rfind("exception", 0), std::string::npos);
    EXPECT_EQ(page.Eval("ran"), "false");
    EXPECT_EQ(page.Received(), nlohmann::json::array({{"history-changed", c.expected}}));
  }
}

TEST(EventScriptTest, HostileEventNameStaysAString) {
  JsPage page;
  // The name tries to close its string and the call, then run a statement of its own.
  page.Eval(event_script("x\");ran=true;(\"", "true"));
  EXPECT_EQ(page.Eval("ran"), "false");
  EXPECT_EQ(page.Received(), nlohmann::json::array({{"x\");ran=true;(\"", true}}));
}

TEST(EventScriptTest, PageWithoutEmitterIgnoresTheEvent) {
  JsPage page;
  // A throw on the missing object, or below on the missing `emit`, would return "exception: …"
  // instead of "undefined".
  EXPECT_EQ(page.Eval("delete window.__pelta;" + event_script("popup-shown", "true")), "undefined");
  EXPECT_EQ(page.Eval("window.__pelta={};" + event_script("popup-shown", "true")), "undefined");
}

TEST(JsonScriptLiteralTest, EscapesMarkupAndNonAscii) {
  EXPECT_EQ(json_script_literal(R"({"k":"<b>&é"})"), R"({"k":"\u003cb\u003e\u0026\u00e9"})");
}

}  // namespace
}  // namespace pelta::platform::gtk
