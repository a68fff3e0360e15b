// Calls the recorder the ways a JScript client calls a Java object: values only, a
// property put and get, a number among strings, a failure.
var calc = new ActiveXObject("ZqTest.Recorder");
var x = 5;
calc.Twice(x);
WScript.Echo("Twice: " + x);
calc.Value = "stored";
WScript.Echo("Value: " + calc.Value);
WScript.Echo("Join: " + calc.Join("a", "b", 3));
try {
    calc.Fail();
} catch (e) {
    WScript.Echo("Fail: " + (e.number >>> 0).toString(16) + " " + e.description);
}
