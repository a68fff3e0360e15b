' A script client of Wrapgen.Generator: options set, the fixture library generated to disk,
' then once more with writing to disk off, and a library that does not open. (Wine's
' wscript does not connect a script to an object's events: the C++ client checks those.)
'   cscript client.vbs <type library> <output folder> <second output folder>
Option Explicit
Dim generator, args
Set args = WScript.Arguments
Set generator = CreateObject("Wrapgen.Generator")
generator.SetOption 2, "x_"
generator.SetOption 1, True
generator.Generate args(0), "com.fix", args(1)
WScript.Echo "generated to disk"
generator.Reserved1
generator.Reserved2
generator.SetWriteToDisk 0
generator.Generate args(0), "com.fix", args(2)
WScript.Echo "generated with writing to disk off"
On Error Resume Next
generator.Generate "Z:\no\such.tlb", "p", args(2)
WScript.Echo "missing library: " & Hex(Err.Number)
generator.AddTypelibPackage "Z:\no\such.tlb", "p"
WScript.Echo "missing external library: " & Hex(Err.Number)
On Error GoTo 0
