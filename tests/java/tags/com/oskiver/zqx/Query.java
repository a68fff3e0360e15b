package com.oskiver.zqx;

import java.util.ArrayList;
import java.util.List;

/** Stand-in for the server's query: named columns (1-based) and rows (1-based, from addRow). */
public class Query {
    private final String name;
    private final String[] columns;
    private final List<String[]> rows = new ArrayList<>();
    /** Calls the bridge made that leave no other trace. */
    public final List<String> log = new ArrayList<>();

    public Query(String name, String[] columns) {
        this.name = name;
        this.columns = columns.clone();
    }

    public String getName() { return name; }
    public int getRowCount() { return rows.size(); }
    public String[] getColumns() { return columns.clone(); }

    public String getData(int row, int column) { return rows.get(row - 1)[column - 1]; }

    public int addRow() {
        rows.add(new String[columns.length]);
        return rows.size();
    }

    public void setData(int row, int column, String value) {
        log.add("setData(" + row + "," + column + "," + (value == null ? "null" : "\"" + value + "\"") + ")");
        rows.get(row - 1)[column - 1] = value;
    }

    public int getColumnIndex(String column) {
        log.add("getColumnIndex(" + column + ")");
        for (int i = 0; i < columns.length; i++) if (columns[i].equalsIgnoreCase(column)) return i + 1;
        return -1;
    }

    public void sort(int column, String order) { log.add("sort(" + column + "," + order + ")"); }
    public void sort(String order) { log.add("sort(" + order + ")"); }

    /** Rows as "a|b|c" lines, null cells as "~". */
    public String dump() {
        StringBuilder b = new StringBuilder();
        for (String[] row : rows) {
            for (int i = 0; i < row.length; i++) b.append(i == 0 ? "" : "|").append(row[i] == null ? "~" : row[i]);
            b.append('\n');
        }
        return b.toString();
    }
}
