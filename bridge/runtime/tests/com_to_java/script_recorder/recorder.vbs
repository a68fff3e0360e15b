' Calls the recorder the ways a VBScript client calls a Java object: a by-reference
' variable, a value in parentheses, a property put and get, an argument left out, a failure.
Option Explicit
Dim calc, x, y
Set calc = CreateObject("ZqTest.Recorder")
x = 5
calc.Twice x
WScript.Echo "Twice by reference: " & x
y = 7
calc.Twice (y)
WScript.Echo "Twice of a value in parentheses: " & y
calc.Value = "stored"
WScript.Echo "Value: " & calc.Value
WScript.Echo "Join: " & calc.Join("a", "b")
WScript.Echo "Join with one left out: " & calc.Join("a", , "c")
On Error Resume Next
calc.Fail
WScript.Echo "Fail: " & Hex(Err.Number) & " " & Err.Source & " " & Err.Description
