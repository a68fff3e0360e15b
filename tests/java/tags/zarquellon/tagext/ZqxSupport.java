package zarquellon.tagext;

import com.oskiver.zqx.Query;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.function.Consumer;

/** Stand-in for the server's support object of one tag execution. */
public class ZqxSupport {
    public final Map<String, String> attributes = new LinkedHashMap<>();
    public final Map<String, String> settings = new TreeMap<>();
    public final Map<String, String> variables = new LinkedHashMap<>();
    public final Map<String, Query> queries = new LinkedHashMap<>();
    public final StringBuilder output = new StringBuilder();
    public final StringBuilder debug = new StringBuilder();
    public final List<String> addQueryCalls = new ArrayList<>();
    public Query query;
    /** Called on every write, before the text is appended; may block or throw. */
    public Consumer<String> onWrite = text -> {};

    public ZqxSupport attribute(String name, String value) {
        attributes.put(name, value);
        return this;
    }

    public boolean attributeExists(String name) { return attributes.containsKey(name); }
    public String getAttribute(String name) { return attributes.get(name); }
    public String[] getAttributeList() { return attributes.keySet().toArray(new String[0]); }
    public Query getQuery() { return query; }
    public String getSetting(String name) { return settings.get(name); }

    public void write(String text) {
        onWrite.accept(text);
        output.append(text);
    }

    public void setVariable(String name, String value) { variables.put(name, value); }
    public void writeDebug(String text) { debug.append(text); }

    public Query addQuery(String name, String[] columns) {
        addQueryCalls.add(name + ":" + columns.length);
        Query q = new Query(name, columns);
        queries.put(name, q);
        return q;
    }

    public Query addQuery(String name, String[] columns, String[] second) {
        StringBuilder b = new StringBuilder(name + ":" + columns.length + ":");
        for (String s : second) b.append(s).append(',');
        addQueryCalls.add(b.toString());
        Query q = new Query(name, columns);
        queries.put(name, q);
        return q;
    }
}
